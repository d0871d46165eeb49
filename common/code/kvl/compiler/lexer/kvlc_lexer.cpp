// The lexer and preprocessor: characters to tokens, with comments, line
// continuations, string escapes, numbers and the # directives that change the
// source name and line carried by positions.
#include <cstdlib>

#include "kvl/compiler/lexer/kvlc_token.h"

namespace {

const char *const kKeywords[kvlKEYWORD_COUNT] = {
    "end",   "func",     "event",  "override", "handle", "delegate", "const",  "parent", "this",  "if",
    "else",  "elif",     "and",    "or",       "not",    "is",       "as",     "break",  "continue",
    "return", "assert",  "var",    "for",      "in",     "to",       "downto", "while",  "repeat",
    "until", "null",     "new",    "enum",     "import", "native",   "abstract", "class", "property"};

const char *const kPunctNames[] = {"(",  ")",  "[",  "]", ",", ".", ":", ";", "+=", "-=", "*=", "/=", "%=",
                                   "+",  "-",  "*",  "/", "%", "==", "=", "!=", ">", "<", ">=", "<=", "=>"};

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A character as %c prints it; a NUL prints nothing rather than ending the text.
dsSTRING CharText(char c) { return c ? dsSTRING(c, 1) : dsSTRING(); }

/*
  kvlLEXER: lives for one kvlTokenize. Every error is raised through the
  stream's reporter; after that the current character reads as NUL, so every
  scanning loop ends and the token loop stops.
*/
class kvlLEXER {
public:
  explicit kvlLEXER(kvlTOKEN_STREAM &stream)
      : m_stream(stream), m_text(stream.text), m_length(stream.length), m_ptr(stream.text),
        m_moduleName(stream.sourceName), m_sourceName(stream.sourceName) {
    m_cur = (m_length > 0 && m_text) ? m_text[0] : 0;
  }

  bool Run();

private:
  bool Failed() const { return m_failed; }
  kvlSOURCE_POS Here() const { return kvlSOURCE_POS{m_sourceName.CStr(), m_line}; }
  // Raises 501 with the message; the input then reads as ended.
  bool Error(const dsSTRING &message) {
    kvlDIAGNOSTIC(m_stream.reporter, 501, Here()).Arg("context", message).Raise();
    m_failed = true;
    m_cur = 0;
    return false;
  }
  void NextChar();
  bool NextToken(bool newlineIsToken);
  void ClassifyWord();
  bool Directive();
  void ReadWord();
  bool ReadNumber();
  bool ReadString(bool join);
  bool ReadStringBody();
  // Warns 502 and appends '_'; the character after the backslash is then read
  // as an ordinary one. False when the warning was made fatal.
  bool UnknownEscape() {
    if (kvlDIAGNOSTIC(m_stream.reporter, 502, Here()).Arg("context", "Unknown escape sequence").Report()) {
      m_failed = true;
      m_cur = 0;
      return false;
    }
    m_tok.text += '_';
    return true;
  }
  bool LineContinuation();
  void SkipBlanks() {
    while (m_cur == ' ' || m_cur == '\t' || m_cur == '\r') NextChar();
  }
  void SkipRestOfLine() {
    while (m_cur && m_cur != '\n' && m_cur != '\r') NextChar();
  }
  void Simple(int32_t kind, const char *text = nullptr) {
    m_tok.kind = kind;
    if (text) m_tok.text = text;
  }

  kvlTOKEN_STREAM &m_stream;
  const char *m_text;
  int32_t m_length;
  const char *m_ptr;
  char m_cur;
  kvlTOKEN m_tok;
  dsSTRID m_moduleName;
  dsSTRID m_sourceName;
  int32_t m_line = 1;
  int32_t m_regions = 0;
  bool m_failed = false;
};

void kvlLEXER::NextChar() {
  if (m_failed) {
    m_cur = 0;
    return;
  }
  if (m_cur != 0 && m_ptr < m_text + m_length) {
    const char left = *m_ptr;
    ++m_ptr;
    if (left == '\n') ++m_line;
    m_cur = m_ptr < m_text + m_length ? *m_ptr : 0;
    return;
  }
  Error("trying to read beneath end of script");
}

bool kvlLEXER::LineContinuation() {
  NextChar();  // the backslash
  if (m_cur == '\r') NextChar();
  if (m_cur != '\n')
    return Error(dsSTRING::Format("unexpected character '%s' after line continuation character", CharText(m_cur).CStr()));
  NextChar();
  return !m_failed;
}

void kvlLEXER::ReadWord() {
  // A word is one run of the source, so it is copied once at its end.
  const char *start = m_ptr;
  NextChar();  // the first character is taken whatever it is
  while (IsAlpha(m_cur) || IsDigit(m_cur) || m_cur == '_' || m_cur == '|') NextChar();
  m_tok.text.Clear();
  if (!m_failed) m_tok.text.Insert(0, start, int32_t(m_ptr - start));
}

void kvlLEXER::ClassifyWord() {
  if (m_tok.text.Length() > 5) {
    m_tok.kind = kvlKeywordKind(m_tok.text.CStr(), m_tok.text.Length());
    return;
  }
  if (m_tok.text == "true") {
    m_tok.kind = kvlTOK_BOOLEAN;
    m_tok.value = 1;
    return;
  }
  if (m_tok.text == "false") {
    m_tok.kind = kvlTOK_BOOLEAN;
    m_tok.value = 0;
    return;
  }
  m_tok.kind = kvlKeywordKind(m_tok.text.CStr(), m_tok.text.Length());
}

bool kvlLEXER::ReadNumber() {
  dsSTRING &t = m_tok.text;
  t.Clear();
  m_tok.kind = kvlTOK_INT;
  if (m_cur == '0' && m_ptr + 1 < m_text + m_length && (m_ptr[1] == 'x' || m_ptr[1] == 'X')) {
    t += m_cur;
    NextChar();
    t += m_cur;
    NextChar();
    uint32_t v = 0;  // wider literals keep their low 32 bits
    while (IsHex(m_cur)) {
      const char c = m_cur;
      v = v * 16u + uint32_t(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      t += c;
      NextChar();
    }
    m_tok.value = v;
    return !m_failed;
  }
  while (IsDigit(m_cur)) {
    t += m_cur;
    NextChar();
  }
  if (m_cur == '.') {
    m_tok.kind = kvlTOK_FLOAT;
    t += m_cur;
    NextChar();
    while (IsDigit(m_cur)) {
      t += m_cur;
      NextChar();
    }
  }
  if (m_cur == 'e' || m_cur == 'E') {
    m_tok.kind = kvlTOK_FLOAT;
    t += m_cur;
    NextChar();
    if (m_cur == '+' || m_cur == '-') {
      t += m_cur;
      NextChar();
    }
    if (!IsDigit(m_cur)) return Error("Wrong scientific notation syntax");
    while (IsDigit(m_cur)) {
      t += m_cur;
      NextChar();
    }
  }
  if (m_failed) return false;
  if (m_tok.kind == kvlTOK_FLOAT) {
    const float f = float(strtod(t.CStr(), nullptr));
    std::memcpy(&m_tok.value, &f, sizeof f);
  } else {
    // Decimal, never octal; values past 32 bits keep their low 32 bits.
    uint32_t v = 0;
    for (int32_t i = 0; i < t.Length(); ++i) v = v * 10u + uint32_t(t.CStr()[i] - '0');
    m_tok.value = v;
  }
  return true;
}

// The content of one literal, from after its opening quote to after its
// closing quote, appended to the token text.
bool kvlLEXER::ReadStringBody() {
  dsSTRING &t = m_tok.text;
  for (;;) {
    if (m_failed) return false;
    const char c = m_cur;
    if (c == 0 || c == '\n') return Error(dsSTRING::Format("unfinished string (missed '\"'?) %s", t.CStr()));
    if (c == '"') {
      NextChar();
      return !m_failed;
    }
    if (c != '\\') {
      t += c;
      NextChar();
      continue;
    }
    NextChar();  // the backslash
    const char e = m_cur;
    switch (e) {
      case 'n': t += '\n'; NextChar(); break;
      case 'r': t += '\r'; NextChar(); break;
      case 't': t += '\t'; NextChar(); break;
      case '"': case '%': case '\'': case '\\': t += e; NextChar(); break;
      case '\n': NextChar(); break;  // the string goes on on the next line
      case '\r':
        if (m_ptr + 1 < m_text + m_length && m_ptr[1] == '\n') {
          NextChar();
          NextChar();
          break;
        }
        if (!UnknownEscape()) return false;
        break;
      default:
        if (IsDigit(e)) {
          uint32_t v = 0;
          for (int32_t n = 0; n < 3 && IsDigit(m_cur); ++n) {
            v = v * 10u + uint32_t(m_cur - '0');
            NextChar();
          }
          t += char(uint8_t(v % 256u));
        } else {
          if (!UnknownEscape()) return false;
        }
        break;
    }
  }
}

bool kvlLEXER::ReadString(bool join) {
  m_tok.kind = kvlTOK_STRING;
  m_tok.text.Clear();
  NextChar();  // the opening quote
  if (!ReadStringBody()) return false;
  if (!join) return true;
  // Literals side by side on one logical line are one token.
  for (;;) {
    while (m_cur == ' ' || m_cur == '\t') NextChar();
    if (m_cur == '\\') {
      if (!LineContinuation()) return false;
      continue;
    }
    if (m_cur != '"') return !m_failed;
    NextChar();
    if (!ReadStringBody()) return false;
  }
}

bool kvlLEXER::Directive() {
  dsSTRING word;
  word += m_cur;  // the first character is taken whatever it is
  NextChar();
  while (IsAlpha(m_cur) || m_cur == '_') {
    word += m_cur;
    NextChar();
  }
  if (m_failed) return false;
  if (word == "file" || word == "line") {
    SkipBlanks();
    if (m_cur == '\n' || m_cur == 0)
      return Error(dsSTRING::Format("Unexpected symbol '%s' while processing command '%s' parameters",
                                    CharText(m_cur).CStr(), word.CStr()));
    if (word == "file") {
      if (m_cur != '"')
        return Error(dsSTRING::Format(
            "Unexpected symbol '%s' while processing command 'file' parameters, expected \"<string>\"",
            CharText(m_cur).CStr()));
      if (!ReadString(false)) return false;
      m_sourceName = m_tok.text.Length() ? dsStrIdFromCStr(m_tok.text.CStr()) : m_moduleName;
      m_line = 0;
    } else {
      if (!ReadNumber()) return false;
      if (m_tok.kind != kvlTOK_INT)
        return Error(dsSTRING::Format("Wrong parameter '%s' at command 'line'", m_tok.text.CStr()));
      m_line = m_tok.IntValue();
    }
  } else if (word == "region") {
    ++m_regions;
    SkipRestOfLine();
  } else if (word == "endregion") {
    if (--m_regions < 0) return Error("Unexpected 'endregion' command, no opened regions");
    SkipRestOfLine();
  } else if (word == "ifdef" || word == "endif") {
    // No symbols exist: the lines between are always compiled.
    SkipRestOfLine();
  } else {
    return Error(dsSTRING::Format("Unknown command '#%s'", word.CStr()));
  }
  SkipBlanks();
  if (m_cur != '\n' && m_cur != 0)
    return Error(dsSTRING::Format("Unexpected symbol '%s' after command", CharText(m_cur).CStr()));
  return !m_failed;
}

bool kvlLEXER::NextToken(bool newlineIsToken) {
  m_tok.text.Clear();
  for (;;) {
    if (m_failed) return false;
    m_tok.source = m_ptr;
    const char c = m_cur;
    auto pair = [&](char second, int32_t withKind, int32_t aloneKind, const char *withText, const char *aloneText) {
      NextChar();
      if (m_cur == second) {
        NextChar();
        Simple(withKind, withText);
      } else {
        Simple(aloneKind, aloneText);
      }
    };
    switch (c) {
      case 0: Simple(kvlTOK_EOF); return true;
      case '\n':
        if (newlineIsToken) {
          NextChar();
          Simple(kvlTOK_EOL);
          return !m_failed;
        }
        NextChar();
        continue;
      case '\t': case '\r': case ' ': NextChar(); continue;
      case '#':
        NextChar();
        if (!Directive()) return false;
        continue;
      case '\\':
        if (!LineContinuation()) return false;
        continue;
      case '/': {
        NextChar();
        if (m_cur == '/') {
          while (m_cur && m_cur != '\n') NextChar();
          continue;
        }
        if (m_cur == '*') {
          const int32_t startLine = m_line;
          NextChar();
          while (m_cur == '/') NextChar();
          for (;;) {
            if (m_failed) return false;
            if (m_cur == 0)
              return Error(dsSTRING::Format("no finishing */ for comment block started at %s (%d)",
                                            m_sourceName.CStr(), int(startLine)));
            if (m_cur == '*') {
              NextChar();
              if (m_cur == '/') {
                NextChar();
                break;
              }
              continue;
            }
            NextChar();
          }
          continue;
        }
        if (m_cur == '=') {
          NextChar();
          Simple(kvlTOK_DIV_ASSIGN, "/=");
        } else {
          Simple(kvlTOK_SLASH, "/");
        }
        return !m_failed;
      }
      case '!': pair('=', kvlTOK_NE, kvlTOK_NOT, nullptr, "!"); return !m_failed;
      case '%': pair('=', kvlTOK_MOD_ASSIGN, kvlTOK_PERCENT, "%=", "%"); return !m_failed;
      case '*': pair('=', kvlTOK_MUL_ASSIGN, kvlTOK_STAR, "*=", "*"); return !m_failed;
      case '+': pair('=', kvlTOK_ADD_ASSIGN, kvlTOK_PLUS, "+=", "+"); return !m_failed;
      case '-': pair('=', kvlTOK_SUB_ASSIGN, kvlTOK_MINUS, "-=", "-"); return !m_failed;
      case '<': pair('=', kvlTOK_LE, kvlTOK_LT, nullptr, nullptr); return !m_failed;
      case '>': pair('=', kvlTOK_GE, kvlTOK_GT, nullptr, nullptr); return !m_failed;
      case '=':
        NextChar();
        if (m_cur == '=') {
          NextChar();
          Simple(kvlTOK_EQ);
        } else if (m_cur == '>') {
          NextChar();
          Simple(kvlTOK_ARROW);
        } else {
          Simple(kvlTOK_ASSIGN);
        }
        return !m_failed;
      case '(': NextChar(); Simple(kvlTOK_LPAREN); return !m_failed;
      case ')': NextChar(); Simple(kvlTOK_RPAREN); return !m_failed;
      case '[': NextChar(); Simple(kvlTOK_LBRACKET); return !m_failed;
      case ']': NextChar(); Simple(kvlTOK_RBRACKET); return !m_failed;
      case ',': NextChar(); Simple(kvlTOK_COMMA); return !m_failed;
      case ';': NextChar(); Simple(kvlTOK_SEMICOLON); return !m_failed;
      case ':': NextChar(); Simple(kvlTOK_COLON); return !m_failed;
      case '.':
        if (m_ptr + 1 < m_text + m_length && IsDigit(m_ptr[1])) return ReadNumber();
        NextChar();
        Simple(kvlTOK_DOT);
        return !m_failed;
      case '"': return ReadString(true);
      case '$':
        NextChar();
        ReadWord();
        m_tok.kind = kvlTOK_OBJECT_IDENTIFIER;
        return !m_failed;
      default:
        if (IsDigit(c)) return ReadNumber();
        if (IsAlpha(c) || c == '_') {
          ReadWord();
          ClassifyWord();
          return !m_failed;
        }
        return Error(dsSTRING::Format("unknown char '%s'", CharText(c).CStr()));
    }
  }
}

bool kvlLEXER::Run() {
  dsARRAY<kvlTOKEN> &out = m_stream.tokens;
  out.Clear();
  // Room for a typical module's tokens at once (about one per six bytes), so
  // that a large module is not copied over and over while its array grows.
  out.Reserve(m_length / 6 > 64 ? m_length / 6 : 64);
  for (;;) {
    const int32_t line = m_line;
    m_tok = kvlTOKEN();
    if (!NextToken(true)) return false;
    m_tok.position = kvlSOURCE_POS{m_sourceName.CStr(), line};
    if (m_tok.kind == kvlTOK_EOF && out.Length() > 0 && out.Back().kind != kvlTOK_EOL) {
      kvlTOKEN eol = m_tok;
      eol.kind = kvlTOK_EOL;
      out.Add(eol);
    }
    const bool end = m_tok.kind == kvlTOK_EOF;
    out.Add(std::move(m_tok));
    if (end) break;
  }
  if (m_regions > 0) return Error("Unclosed region found, expecting command 'endregion'");
  return true;
}

}  // namespace

const char *kvlTokenKindName(int32_t kind) {
  if (kind == kvlTOK_EOF) return "EOF";
  if (kind == kvlTOK_EOL) return "EOL";
  if (kind >= kvlTOK_END && kind <= kvlTOK_PROPERTY) return kKeywords[kind - kvlTOK_END];
  switch (kind) {
    case kvlTOK_IDENTIFIER: return "IDENTIFIER";
    case kvlTOK_OBJECT_IDENTIFIER: return "OBJECT_IDENTIFIER";
    case kvlTOK_STRING: return "STRING";
    case kvlTOK_INT: return "INT";
    case kvlTOK_FLOAT: return "FLOAT";
    case kvlTOK_BOOLEAN: return "BOOLEAN";
    default: break;
  }
  if (kind >= kvlTOK_LPAREN && kind <= kvlTOK_ARROW) return kPunctNames[kind - kvlTOK_LPAREN];
  return "";
}

int32_t kvlKeywordKind(const char *word, int32_t length) {
  static const struct LENGTHS {
    int32_t n[kvlKEYWORD_COUNT];
    LENGTHS() {
      for (int32_t i = 0; i < kvlKEYWORD_COUNT; ++i) n[i] = int32_t(strlen(kKeywords[i]));
    }
  } lengths;
  for (int32_t i = 0; i < kvlKEYWORD_COUNT; ++i)
    if (lengths.n[i] == length && kKeywords[i][0] == word[0] && memcmp(kKeywords[i], word, size_t(length)) == 0)
      return kvlTOK_END + i;
  return kvlTOK_IDENTIFIER;
}

dsSTRING kvlTOKEN::Describe() const {
  dsSTRING d(kvlTokenKindName(kind));
  if (kind >= kvlTOK_IDENTIFIER && kind <= kvlTOK_BOOLEAN) {
    d += "(";
    d += text;
    d += ")";
  }
  return d;
}

kvlTOKEN_STREAM::kvlTOKEN_STREAM(dsSTRID name, const char *source, int32_t size)
    : sourceName(name), length(size < 0 ? 0 : size), text(source) {}

bool kvlTOKEN_STREAM::Advance(bool skipEol) {
  const int32_t count = tokens.Length();
  if (index + 1 >= count) {
    kvlDIAGNOSTIC(reporter, 501, kvlSOURCE_POS{sourceName.CStr(), line})
        .Arg("context", "trying to read beneath end of script")
        .Raise();
    return false;
  }
  if (tokens[index].kind == kvlTOK_EOL) ++line;
  ++index;
  while (skipEol && tokens[index].kind == kvlTOK_EOL && index + 1 < count) {
    ++line;
    ++index;
  }
  return true;
}

bool kvlTOKEN_STREAM::Expect(int32_t kind) {
  const kvlTOKEN &t = Current();
  if (t.kind == kind) return true;
  kvlDIAGNOSTIC(reporter, 500, t.position)
      .Arg("token_description", t.Describe())
      .Arg("context", dsSTRING::Format("expected '%s'", kvlTokenKindName(kind)))
      .Raise();
  return false;
}

bool kvlTokenize(kvlTOKEN_STREAM &stream) {
  kvlLEXER lexer(stream);
  const bool ok = lexer.Run();
  if (!ok) stream.tokens.Clear();
  stream.index = 0;
  stream.line = 1;
  return ok;
}
