// The ".ps" text parser: characters and lines, blanks and comments, tokens,
// section bodies, value lists, directives, parent links and the legacy line
// format.
#include "common/ap/ps/ps_parser.h"

#include <cstring>

#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_preprocessor.h"
#include "common/ap/ps/ps_text_helpers.h"

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

int32_t psLEXER::NextChar() {
  if (cursor > end) return -1;
  if (cursor == end) {
    ++cursor;
    return 0;
  }
  unsigned char c = static_cast<unsigned char>(*cursor++);
  if (c == '\n') {
    ++line;
    lineStart = cursor;
  }
  return c;
}

void psLEXER::SetPosition(const char *p) {
  // Recounts the line from the text, so it stays 1 plus the line feeds
  // before the cursor whatever jumped there.
  if (p < begin) p = begin;
  cursor = p;
  line = 1;
  lineStart = begin;
  const char *stop = p < end ? p : end;
  for (const char *q = begin; q < stop; ++q) {
    if (*q == '\n') {
      ++line;
      lineStart = q + 1;
    }
  }
}

void psLEXER::Unget(int32_t n) {
  for (int32_t i = 0; i < n && cursor > begin; ++i) {
    --cursor;
    if (cursor < end && *cursor == '\n') {
      --line;
      const char *p = cursor;
      while (p > begin && p[-1] != '\n') --p;
      lineStart = p;
    }
  }
  if (cursor == begin) {
    line = 1;
    lineStart = begin;
  }
}

void psLEXER::UngetToken(const psTOKEN &tok) {
  if (tok.origin) Unget(static_cast<int32_t>(cursor - tok.origin));
}

bool psIsWordChar(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '|' || c == '*' || c == '%' || c == '#' || c == '"';
}

namespace {

bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }

// Byte at cursor + offset; the end and anything past it read as NUL.
int32_t Peek(const psLEXER &lx, int32_t offset = 0) {
  const char *p = lx.cursor + offset;
  if (p >= lx.end || p < lx.begin) return 0;
  return static_cast<unsigned char>(*p);
}

bool Fail(psLEXER &lx, const dsSTRING &message) {
  lx.error = message;
  return false;
}

dsSTRING Quote(const char *start, const char *end) {
  dsSTRING s("\"");
  if (end > start) s += dsSTRING(start, static_cast<int32_t>(end - start));
  s += "\"";
  return s;
}

dsSTRING TokenText(const psTOKEN &tok) { return Quote(tok.start, tok.end); }

// ---------------------------------------------------------------------------
// Numbers and strings
// ---------------------------------------------------------------------------

// 1 read, 0 no number here (cursor unchanged), -1 failure (error set).
int32_t ReadNumber(psLEXER &lx, psTOKEN &tok) {
  const char *start = lx.cursor;
  int32_t i = 0;
  bool neg = false;
  if (Peek(lx) == '-' || Peek(lx) == '+') {
    neg = Peek(lx) == '-';
    i = 1;
  }
  int64_t acc = 0;
  bool tooBig = false;
  double whole = 0;
  int32_t digits = 0;
  while (IsDigit(Peek(lx, i))) {
    int32_t d = Peek(lx, i) - '0';
    whole = whole * 10 + d;
    if (!tooBig) {
      acc = acc * 10 + d;
      if (acc > 2147483648LL) tooBig = true;
    }
    ++digits;
    ++i;
  }
  bool isFloat = false;
  float f = 0;
  if (Peek(lx, i) == '.' && (digits > 0 || IsDigit(Peek(lx, i + 1)))) {
    isFloat = true;
    ++i;
    f = static_cast<float>(whole);
    float w = 0.1f;
    while (IsDigit(Peek(lx, i))) {
      f += static_cast<float>(Peek(lx, i) - '0') * w;
      w *= 0.1f;
      ++digits;
      ++i;
    }
    if (Peek(lx, i) == 'f') ++i;
  }
  if (digits == 0) return 0;
  if (Peek(lx, i) == '%') {
    if (!isFloat) f = static_cast<float>(whole);
    isFloat = true;
    f *= 0.01f;
    ++i;
  }
  tok.start = start;
  tok.end = start + i;
  lx.cursor = start + i;  // numbers hold no line feed
  if (isFloat) {
    if (neg) f = -f;
    tok.kind = psTOKEN_FLOAT;
    memcpy(&tok.value, &f, sizeof(f));
    return 1;
  }
  // A literal outside the 32-bit range is refused rather than wrapped.
  if (tooBig || (!neg && acc > 2147483647LL)) {
    lx.error = dsSTRING("integer out of range ") + Quote(tok.start, tok.end);
    return -1;
  }
  int32_t v = neg ? static_cast<int32_t>(-acc) : static_cast<int32_t>(acc);
  tok.kind = psTOKEN_INT;
  tok.value = static_cast<uint32_t>(v);
  return 1;
}

// 1 read, 0 no string here, -1 failure (error set).
int32_t ReadString(psLEXER &lx, uint32_t mode, psTOKEN &tok) {
  int32_t c = Peek(lx);
  if (c == '"') {
    lx.NextChar();
    tok.start = lx.cursor;
    for (;;) {
      if (lx.cursor >= lx.end) return Fail(lx, "no closing '\"'") ? 1 : -1;
      int32_t ch = Peek(lx);
      if (ch == '"') break;
      if (ch == '\\') {
        lx.NextChar();
        if (lx.cursor >= lx.end) return Fail(lx, "no closing '\"'") ? 1 : -1;
        lx.NextChar();
        continue;
      }
      if (ch < 0x20) return Fail(lx, "no closing '\"'") ? 1 : -1;
      lx.NextChar();
    }
    tok.end = lx.cursor;
    lx.NextChar();  // the closing quote
    tok.kind = psTOKEN_STRING;
    return 1;
  }
  if (c == '<' && Peek(lx, 1) == '<' && Peek(lx, 2) == '<') {
    lx.NextChar();
    lx.NextChar();
    lx.NextChar();
    tok.start = lx.cursor;
    for (;;) {
      if (lx.cursor + 3 > lx.end) {
        while (lx.cursor < lx.end) lx.NextChar();
        return Fail(lx, "no closing '>>>'") ? 1 : -1;
      }
      if (lx.cursor[0] == '>' && lx.cursor[1] == '>' && lx.cursor[2] == '>') break;
      lx.NextChar();
    }
    tok.end = lx.cursor;
    lx.NextChar();
    lx.NextChar();
    lx.NextChar();
    tok.kind = psTOKEN_STRING;
    return 1;
  }
  if (!psIsWordChar(c)) return 0;
  tok.start = lx.cursor;
  for (;;) {
    int32_t ch = Peek(lx);
    if (lx.cursor >= lx.end) break;
    if (ch == '\\') {
      // A backslash takes the next character into the word, but never the
      // end of the text.
      if (lx.cursor + 1 >= lx.end) break;
      lx.NextChar();
      lx.NextChar();
      continue;
    }
    if (!psIsWordChar(ch)) break;
    lx.NextChar();
  }
  tok.end = lx.cursor;
  tok.kind = psTOKEN_STRING;
  bool b = false;
  uint8_t style = 0;
  if (!(mode & psLEX_NO_BOOLS) &&
      psParseBoolWord(tok.start, static_cast<int32_t>(tok.end - tok.start), b, style)) {
    tok.kind = psTOKEN_BOOL;
    tok.value = (b ? 1u : 0u) | (static_cast<uint32_t>(style) << 8);
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------

bool psLEXER::NextToken(uint32_t mode, psTOKEN &tok) {
  tok = psTOKEN();
  tok.origin = cursor;
  for (;;) {
    if (cursor > end) return Fail(*this, "unexpected EOF");
    tok.start = cursor;
    int32_t c = Peek(*this);
    if (cursor == end || c == 0) {
      tok.kind = psTOKEN_END;
      tok.end = cursor;
      return true;
    }
    if (c == '\r' || c == '\n') {
      NextChar();
      // The partner of a CR LF or LF CR pair belongs to the same break; a
      // lone CR at the end of the text leaves the cursor at the end.
      int32_t other = c == '\r' ? '\n' : '\r';
      if (cursor < end && Peek(*this) == other) NextChar();
      tok.kind = psTOKEN_LINE_BREAK;
      tok.end = cursor;
      if (mode & psLEX_SKIP_LINE_BREAKS) continue;
      return true;
    }
    if (c == ' ' || c == '\t') {
      while (cursor < end && (Peek(*this) == ' ' || Peek(*this) == '\t')) NextChar();
      tok.kind = psTOKEN_BLANK;
      tok.end = cursor;
      if (mode & psLEX_SKIP_BLANKS) continue;
      return true;
    }
    if (c == '/' && Peek(*this, 1) == '/') {
      while (cursor < end && Peek(*this) != '\r' && Peek(*this) != '\n') NextChar();
      tok.kind = psTOKEN_BLANK;
      tok.end = cursor;
      if (mode & psLEX_SKIP_BLANKS) continue;
      return true;
    }
    if (c == '/' && Peek(*this, 1) == '*') {
      NextChar();
      NextChar();
      for (;;) {
        if (cursor >= end) {
          NextChar();  // an unclosed comment runs past the end
          break;
        }
        if (cursor[0] == '*' && cursor + 1 < end && cursor[1] == '/') {
          NextChar();
          NextChar();
          break;
        }
        NextChar();
      }
      tok.kind = psTOKEN_BLANK;
      // The cursor stands past the end after an unclosed comment; the token's
      // text (quoted in messages) stops at the end.
      tok.end = cursor > end ? end : cursor;
      if (mode & psLEX_SKIP_BLANKS) continue;
      return true;
    }
    break;
  }
  int32_t c = Peek(*this);
  if (strchr("[]{},;=#", c)) {
    NextChar();
    tok.kind = c;
    tok.end = cursor;
    return true;
  }
  int32_t r = ReadNumber(*this, tok);
  if (r < 0) return false;
  if (r == 0) r = ReadString(*this, mode, tok);
  if (r < 0) return false;
  if (r == 0) {
    const char *stop = end - cursor > 64 ? cursor + 64 : end;
    return Fail(*this, dsSTRING("unknown token ") + Quote(cursor, stop) + "...");
  }
  return true;
}

// ---------------------------------------------------------------------------
// Grammar
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kSkipAll = psLEX_SKIP_BLANKS | psLEX_SKIP_LINE_BREAKS;

// Section bodies and values nest; a text nested deeper than this is refused
// instead of exhausting the stack.
constexpr int32_t kMaxNesting = 512;

struct psPARSER {
  psLEXER &lx;
  int32_t depth = 0;
};

bool ParseBody(psPARSER &ps, psSECTION &section);
bool ParseValueList(psPARSER &ps, bool inBrackets, const psTOKEN &first, dsARRAY<psVALUE> &out);

dsSTRING StringOf(const psTOKEN &tok) {
  return psUnescape(tok.start, static_cast<int32_t>(tok.end - tok.start));
}

bool IsValueStart(int32_t kind) {
  return kind == psTOKEN_INT || kind == psTOKEN_FLOAT || kind == psTOKEN_STRING || kind == psTOKEN_BOOL ||
         kind == '[' || kind == '{' || kind == '#';
}

bool ParseSection(psPARSER &ps, psVALUE &out) {
  if (++ps.depth > kMaxNesting) return Fail(ps.lx, "sections nested too deeply");
  psSECTION section;
  section.Create();
  if (!ParseBody(ps, section)) return false;
  psTOKEN tok;
  if (!ps.lx.NextToken(kSkipAll, tok)) return false;
  if (tok.kind != '}') return Fail(ps.lx, "closing '}' not found");
  --ps.depth;
  out = psVALUE::FromSection(section);
  return true;
}

bool ParseArray(psPARSER &ps, psVALUE &out) {
  if (++ps.depth > kMaxNesting) return Fail(ps.lx, "arrays nested too deeply");
  psTOKEN tok;
  if (!ps.lx.NextToken(kSkipAll, tok)) return false;
  dsARRAY<psVALUE> values;
  if (!ParseValueList(ps, true, tok, values)) return false;
  --ps.depth;
  out = psVALUE::FromValueList(values.Begin(), values.Length());
  return true;
}

bool ParseMacroReference(psPARSER &ps, psVALUE &out) {
  dsSTRING ref;
  for (;;) {
    psTOKEN tok;
    if (!ps.lx.NextToken(psLEX_SKIP_BLANKS | psLEX_NO_BOOLS, tok)) return false;
    if (tok.kind != psTOKEN_STRING) {
      ps.lx.UngetToken(tok);
      break;
    }
    if (ref.Length() > 0) ref += ".";
    ref += StringOf(tok);
  }
  psLOADER *loader = psGetLoader();
  if (loader) out = loader->ResolveMacroReference(ref.CStr());
  if (out.IsEmpty()) return Fail(ps.lx, dsSTRING("undefined macro reference '#") + ref + "'");
  return true;
}

bool ParseElement(psPARSER &ps, const psTOKEN &tok, psVALUE &out) {
  switch (tok.kind) {
    case psTOKEN_INT: out = psMakeIntValue(static_cast<int32_t>(tok.value)); return true;
    case psTOKEN_FLOAT: {
      float f;
      memcpy(&f, &tok.value, sizeof(f));
      out = psMakeFloatValue(f);
      return true;
    }
    case psTOKEN_STRING: out = psMakeStringValue(StringOf(tok)); return true;
    case psTOKEN_BOOL: out = psMakePsBoolValue((tok.value & 0xFF) != 0, static_cast<uint8_t>(tok.value >> 8)); return true;
    case '[': return ParseArray(ps, out);
    case '{': return ParseSection(ps, out);
    case '#': return ParseMacroReference(ps, out);
    default: return false;
  }
}

// A list after "=" (inBrackets false) or the inside of "[...]" (true, the
// closing bracket consumed). first is the first token, already read.
bool ParseValueList(psPARSER &ps, bool inBrackets, const psTOKEN &first, dsARRAY<psVALUE> &out) {
  psLEXER &lx = ps.lx;
  psTOKEN tok = first;
  bool expectValue = true;
  for (;;) {
    if (!expectValue) {
      if (!lx.NextToken(inBrackets ? kSkipAll : psLEX_SKIP_BLANKS, tok)) return false;
    }
    if (tok.kind == ',') {
      if (expectValue) out.Add(psVALUE());  // a comma where a value should be: an empty element
      expectValue = true;
      if (!lx.NextToken(kSkipAll, tok)) return false;
      continue;
    }
    if (IsValueStart(tok.kind)) {
      psVALUE v;
      if (!ParseElement(ps, tok, v)) return false;
      out.Add(static_cast<psVALUE &&>(v));
      expectValue = false;
      continue;
    }
    if (inBrackets) {
      if (tok.kind == ']') return true;
      return Fail(lx, "closing ']' not found");
    }
    if (tok.kind != ';' && tok.kind != psTOKEN_LINE_BREAK) lx.UngetToken(tok);
    return true;
  }
}

bool StoreKey(psPARSER &ps, psSECTION &section, const dsSTRING &key, const psVALUE &value, int32_t line,
              const char *keyStart) {
  if (section.SetValue(key.CStr(), value, 0, line)) return true;
  // The failure is the key's, so it is reported at the key's line, not
  // after the value list that may have run over later lines.
  if (keyStart) ps.lx.SetPosition(keyStart);
  dsSTRING path = section.GetPath() + "." + key;
  if (section.Has(key.CStr(), psLOOKUP_NO_INHERIT))
    return Fail(ps.lx, dsSTRING("key \"") + path + "\" already exist");
  return Fail(ps.lx, dsSTRING("invalid key \"") + path + "\"");
}

bool ParseDirective(psPARSER &ps, psSECTION &section) {
  psLEXER &lx = ps.lx;
  psTOKEN tok;
  if (!lx.NextToken(psLEX_NO_BOOLS, tok)) return false;
  if (tok.kind != psTOKEN_STRING)
    return Fail(lx, dsSTRING("unexpected token ") + TokenText(tok) + ", waiting cmd name");
  dsSTRING word(tok.start, static_cast<int32_t>(tok.end - tok.start));
  if (word == "parent") {
    psTOKEN name;
    if (!lx.NextToken(psLEX_SKIP_BLANKS | psLEX_NO_BOOLS, name)) return false;
    if (name.kind != psTOKEN_STRING)
      return Fail(lx, dsSTRING("unexpected token ") + TokenText(name) + ", waiting parent section");
    psPARENT_LINK link;
    link.section = section;
    link.name = dsSTRING(name.start, static_cast<int32_t>(name.end - name.start));
    lx.parentLinks.Add(static_cast<psPARENT_LINK &&>(link));
    return true;
  }
  if (word == "no_parent") {
    section.SetNoParent(true);
    return true;
  }
  if (word == "kvl") {
    dsSTRING script(tok.end, static_cast<int32_t>(lx.end - tok.end));
    section.SetValue("#kvl", psMakeStringValue(script), 0, lx.line);
    lx.SetPosition(lx.end);
    return true;
  }
  if (word == "kvl_begin") {
    // The first "#kvl_end" that stands at the start of a line, after nothing
    // but spaces and tabs.
    for (const char *p = tok.end + 1; p + 8 <= lx.end; ++p) {
      if (memcmp(p, "#kvl_end", 8) != 0) continue;
      const char *q = p;
      while (q > tok.end && (q[-1] == ' ' || q[-1] == '\t')) --q;
      if (q <= tok.end || (q[-1] != '\n' && q[-1] != '\r')) continue;
      dsSTRING script(tok.end, static_cast<int32_t>(q - 1 - tok.end));
      section.SetValue("#kvl", psMakeStringValue(script), 0, lx.line);  // a second block is not kept
      lx.SetPosition(p + 8);
      return true;
    }
    return Fail(lx, "no #kvl_end found");
  }
  return Fail(lx, dsSTRING("unknown command \"") + word + "\"");
}

bool ParseBody(psPARSER &ps, psSECTION &section) {
  psLEXER &lx = ps.lx;
  for (;;) {
    psTOKEN tok;
    if (!lx.NextToken(kSkipAll | psLEX_NO_BOOLS, tok)) return false;
    if (tok.kind == ';') continue;
    if (tok.kind == '#') {
      if (!ParseDirective(ps, section)) return false;
      continue;
    }
    if (tok.kind == '{') {
      psVALUE v;
      int32_t line = lx.line;
      if (!ParseSection(ps, v)) return false;
      if (!StoreKey(ps, section, dsSTRING(), v, line, nullptr)) return false;
      section.SetLookupMode(false);
      continue;
    }
    if (tok.kind == psTOKEN_STRING) {
      int32_t keyLine = lx.line;
      const char *keyStart = tok.start;
      dsSTRING key = StringOf(tok);
      psTOKEN next;
      for (;;) {
        if (!lx.NextToken(psLEX_SKIP_BLANKS | psLEX_NO_BOOLS, next)) return false;
        if (next.kind != psTOKEN_STRING) break;
        key += ".";
        key += StringOf(next);
      }
      psVALUE value;
      if (next.kind == '{') {
        if (!ParseSection(ps, value)) return false;
      } else if (next.kind == '=') {
        psTOKEN first;
        if (!lx.NextToken(kSkipAll, first)) return false;
        dsARRAY<psVALUE> values;
        if (!ParseValueList(ps, false, first, values)) return false;
        if (values.Length() == 0) return Fail(lx, "no values found");
        if (values.Length() == 1)
          value = static_cast<psVALUE &&>(values[0]);
        else
          value = psVALUE::FromValueList(values.Begin(), values.Length());
      } else {
        return Fail(lx, dsSTRING("unexpected token ") + TokenText(next));
      }
      if (!StoreKey(ps, section, key, value, keyLine, keyStart)) return false;
      section.SetLookupMode(false);
      continue;
    }
    lx.UngetToken(tok);
    break;
  }
  section.ShrinkToFit();
  section.SetLookupMode(true);
  return true;
}

bool ResolveParents(psLEXER &lx) {
  for (psPARENT_LINK &link : lx.parentLinks) {
    psSECTION found;
    const char *name = link.name.CStr();
    if (name[0] == '.') {
      ++name;
      psSECTION root = link.section.GetOwner();
      while (!root.IsNull()) {
        psSECTION up = root.GetOwner();
        if (up.IsNull()) break;
        root = up;
      }
      if (!root.IsNull()) found = *name ? root.Find(name).AsSection() : root;
    } else {
      psSECTION owner = link.section.GetOwner();
      if (!owner.IsNull()) found = owner.GetSection(name);
    }
    if (found.IsNull())
      return Fail(lx, dsSTRING("can't find parent \"") + name + "\" for section " + link.section.GetPath());
    link.section.AddParent(found);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Legacy line format
// ---------------------------------------------------------------------------

// One line: up to the next line end or the end of the text. The format was
// written with CR LF; a file saved with bare LF (or bare CR) line ends is
// split the same way instead of reading as one line that holds control
// bytes, which would drop every key in it without a word.
bool psOldFormatReadLine(psLEXER &lx, const char *&p, dsSTRING &out) {
  if (p >= lx.end) return false;
  const char *start = p;
  while (p < lx.end && *p != '\r' && *p != '\n') ++p;
  const char *stop = p;
  if (p < lx.end && *p == '\r') ++p;
  if (p < lx.end && *p == '\n') ++p;
  bool plain = true;
  for (const char *q = start; q < stop; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c < 0x20 || c > 0x7F) plain = false;
  }
  out = plain ? dsSTRING(start, static_cast<int32_t>(stop - start)) : dsSTRING();
  lx.lineStart = start;
  return true;
}

dsSTRING psOldFormatTrim(const char *start, const char *stop) {
  while (start < stop && static_cast<unsigned char>(*start) <= 0x20) ++start;
  while (stop > start && static_cast<unsigned char>(stop[-1]) <= 0x20) --stop;
  return dsSTRING(start, static_cast<int32_t>(stop - start));
}

bool psOldFormatAddKey(psLEXER &lx, psSECTION &section, const dsSTRING &line) {
  const char *text = line.CStr();
  const char *eq = strchr(text, '=');
  dsSTRING key, value;
  if (eq) {
    key = psOldFormatTrim(text, eq);
    value = psOldFormatTrim(eq + 1, text + line.Length());
  } else {
    value = line;
  }
  // The last line of a key wins.
  if (!section.SetValue(key.CStr(), psMakeOldValue(value), psSTORE_REPLACE))
    return Fail(lx, dsSTRING("can't add key \"") + section.GetName().CStr() + "." + key);
  return true;
}

bool psParseOldFormat(psLEXER &lx, psSECTION &root) {
  const char *p = lx.begin;
  lx.line = 0;
  psSECTION current;
  dsSTRING raw;
  while (psOldFormatReadLine(lx, p, raw)) {
    ++lx.line;
    dsSTRING line = psOldFormatTrim(raw.CStr(), raw.CStr() + raw.Length());
    if (line.Length() == 0 || line[0] == ';') continue;
    if (line[0] == '[') {
      int32_t close = line.Find(']');
      if (close < 0) return Fail(lx, dsSTRING("No right bracket at line ") + line);
      dsSTRING name = psOldFormatTrim(line.CStr() + 1, line.CStr() + close);
      if (name == "#kvl") {
        root.SetValue("#kvl", psMakeStringValue(dsSTRING(p, static_cast<int32_t>(lx.end - p))));
        return true;
      }
      psSECTION existing = root.Find(name.CStr(), psLOOKUP_NO_INHERIT).AsSection();
      if (existing.IsNull()) {
        existing.Create();
        if (!root.SetValue(name.CStr(), psVALUE::FromSection(existing), psSTORE_REPLACE))
          return Fail(lx, dsSTRING("can't add key \"") + name);
      }
      existing.SetOwner(root);
      existing.SetName(name.CStr());
      current = existing;
      continue;
    }
    if (current.IsNull()) return Fail(lx, dsSTRING("No left bracket at line ") + line);
    if (!psOldFormatAddKey(lx, current, line)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole text
// ---------------------------------------------------------------------------

bool psParseText(psLEXER &lx, const char *begin, const char *end, psSECTION &section,
                 const dsARRAY<dsSTRING> &configurationNames) {
  lx.error.Clear();
  lx.parentLinks.Clear();
  psPREPROCESSOR pp;
  int32_t pre = psPreprocessText(pp, begin, end, configurationNames);
  const char *textBegin = begin;
  const char *textEnd = end;
  if (pre == 1) {
    lx.ownText = static_cast<dsSTRING &&>(pp.output);
    textBegin = lx.ownText.CStr();
    textEnd = textBegin + lx.ownText.Length();
  } else if (pp.error.Length() > 0) {
    lx.begin = lx.cursor = lx.lineStart = begin;
    lx.end = end;
    lx.line = 1;
    return Fail(lx, dsSTRING("preprocessor: ") + pp.error);
  }
  lx.begin = lx.cursor = lx.lineStart = textBegin;
  lx.end = textEnd;
  lx.line = 1;

  psTOKEN first;
  if (!lx.NextToken(kSkipAll, first)) return false;
  if (first.kind == '[') {
    // The legacy format is read from the text as given, not the preprocessed one.
    lx.begin = lx.cursor = lx.lineStart = begin;
    lx.end = end;
    if (!psParseOldFormat(lx, section)) {
      lx.error = dsSTRING("(old format) ") + lx.error;
      return false;
    }
    return true;
  }
  lx.UngetToken(first);
  psPARSER ps{lx};
  bool ok = ParseBody(ps, section);
  if (ok) {
    psTOKEN tail;
    ok = lx.NextToken(kSkipAll, tail);
    if (ok && tail.kind != psTOKEN_END) ok = Fail(lx, dsSTRING("unexpected token ") + TokenText(tail));
  }
  if (ok) ok = ResolveParents(lx);
  // Conditionals drop the lines of skipped branches: report the line of the
  // text as it was written.
  if (!ok && pre == 1 && lx.line >= 1) {
    int32_t outLine = lx.line - 1;
    if (outLine < pp.lineMap.Length())
      lx.line = pp.lineMap[outLine];
    else if (pp.lineMap.Length() > 0)
      lx.line = pp.lineMap.Back() + (outLine - pp.lineMap.Length() + 1);
  }
  return ok;
}
