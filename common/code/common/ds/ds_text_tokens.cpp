// Text tokenizers and layout helpers.
#include "common/ds/ds_text_tokens.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

dsTOKEN MakeToken(int32_t kind, int32_t line, const char *text, int32_t length) {
  dsTOKEN t;
  t.kind = kind;
  t.line = line;
  dsSTRING s(text, length);
  t.text = dsStrIdFromCStr(s.CStr());
  return t;
}

}  // namespace

void dsSplitNamesAndOperators(const char *text, dsARRAY<dsTOKEN> &tokens) {
  tokens.Clear();
  if (!text) return;
  const char *p = text;
  while (*p) {
    char c = *p;
    if (IsAlpha(c) || c == '_') {
      const char *start = p;
      while (IsNameChar(*p)) ++p;
      tokens.Add(MakeToken(dsTOKEN_NAME, 1, start, static_cast<int32_t>(p - start)));
      continue;
    }
    if (c != 0 && strchr("!%&()*+,-./<=>[]^|~", c)) tokens.Add(MakeToken(dsTOKEN_OPERATOR, 1, p, 1));
    ++p;  // blanks and every other character are skipped
  }
}

void dsLexer::AddOperators(int32_t kind) {
  for (const char *p = "+-*/%|&^~!()[]{}<>=,.;?:"; *p; ++p) AddOperator(kind, *p);
}

void dsLexer::AddOperator(int32_t kind, char character) {
  OPERATOR op;
  op.kind = kind;
  op.text = dsSTRING(character, 1);
  m_operators.Add(static_cast<OPERATOR &&>(op));
}

void dsLexer::SetOption(int32_t n, bool on) {
  if (n < 0 || n > 31) return;
  if (on)
    m_options |= 1u << n;
  else
    m_options &= ~(1u << n);
}

bool dsLexer::Tokenize(const char *text, dsARRAY<dsTOKEN> &tokens, dsLEXER_ERROR_SINK *sink) {
  tokens.Clear();
  if (!text || !*text) return true;
  // Sorted by character; for a character registered twice the first wins.
  std::stable_sort(m_operators.begin(), m_operators.end(),
                   [](const OPERATOR &a, const OPERATOR &b) { return a.text[0] < b.text[0]; });
  dsSTRING source(text);
  source += "\n";
  const char *p = source.CStr();
  int32_t line = 1;

  auto fail = [&](int32_t code, char c) {
    if (sink) sink->OnError(code, line, c);
    return false;
  };
  // Skips blanks and comments; false on an unterminated block comment.
  auto skipBlanks = [&](const char *&q, int32_t &ln) {
    for (;;) {
      if (*q == '\n') {
        ++ln;
        ++q;
      } else if (*q && IsBlank(*q)) {
        ++q;
      } else if (q[0] == '/' && q[1] == '/') {
        while (*q && *q != '\n') ++q;
      } else if (q[0] == '/' && q[1] == '*') {
        int32_t opened = ln;
        q += 2;
        while (*q && !(q[0] == '*' && q[1] == '/')) {
          if (*q == '\n') ++ln;
          ++q;
        }
        if (!*q) {
          ln = opened;  // reported where the comment began
          return false;
        }
        q += 2;
      } else {
        return true;
      }
    }
  };

  for (;;) {
    if (!skipBlanks(p, line)) return fail(dsLEX_UNTERMINATED_COMMENT, 0);
    if (!*p) return true;
    char c = *p;
    int32_t startLine = line;
    if (IsAlpha(c) || c == '_') {
      const char *start = p;
      while (IsNameChar(*p)) ++p;
      tokens.Add(MakeToken(dsTOKEN_NAME, startLine, start, static_cast<int32_t>(p - start)));
      continue;
    }
    const char *digits = p;
    bool negative = false;
    if (c == '+' || c == '-') {
      const char *q = p + 1;
      int32_t ln = line;
      if (skipBlanks(q, ln) && IsDigit(*q)) {
        negative = c == '-';  // the '-' stays in the number's text, a '+' goes
        digits = q;
        line = ln;
      } else {
        digits = nullptr;
      }
    } else if (!IsDigit(c)) {
      digits = nullptr;
    }
    if (digits) {
      p = digits;
      bool dot = false;
      while (IsDigit(*p) || (*p == '.' && !dot)) {
        if (*p == '.') dot = true;
        ++p;
      }
      dsSTRING number(digits, static_cast<int32_t>(p - digits));
      if (negative) number.Insert(0, "-");
      tokens.Add(MakeToken(dot ? dsTOKEN_FLOAT : dsTOKEN_INT, startLine, number.CStr(), number.Length()));
      continue;
    }
    if (c == '"') {
      ++p;
      dsSTRING s;
      for (;;) {
        char ch = *p;
        if (ch == '\n' || ch == 0) return fail(dsLEX_LINE_BREAK_IN_STRING, ch);
        ++p;
        if (ch == '"') break;
        if (ch == '\\') {
          char e = *p;
          if (e == '\n' || e == 0) return fail(dsLEX_LINE_BREAK_IN_STRING, e);
          ++p;
          ch = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        s += ch;
      }
      tokens.Add(MakeToken(dsTOKEN_STRING, startLine, s.CStr(), s.Length()));
      continue;
    }
    auto it = std::lower_bound(m_operators.begin(), m_operators.end(), c,
                               [](const OPERATOR &op, char ch) { return op.text[0] < ch; });
    if (it == m_operators.end() || it->text[0] != c) return fail(dsLEX_UNKNOWN_CHARACTER, c);
    tokens.Add(MakeToken(it->kind, startLine, p, 1));
    ++p;
  }
}

int32_t dsTextGetLines(const char *text, dsARRAY<dsSTRING> &lines) {
  lines.Clear();
  if (!text) text = "";
  int32_t length = static_cast<int32_t>(strlen(text));
  int32_t indent = length;
  const char *p = text;
  for (;;) {
    const char *end = strchr(p, '\n');
    const char *stop = end ? end : p + strlen(p);
    const char *trim = stop;
    while (trim > p && IsBlank(trim[-1])) --trim;
    dsSTRING line(p, static_cast<int32_t>(trim - p));
    if (line.Length() > 0) {
      int32_t lead = 0;
      while (lead < line.Length() && IsBlank(line[lead])) ++lead;
      indent = std::min(indent, lead);
    }
    lines.Add(static_cast<dsSTRING &&>(line));
    if (!end) break;
    p = end + 1;
  }
  return indent;
}

int32_t dsTextGetIndent(const char *text) {
  dsARRAY<dsSTRING> lines;
  return dsTextGetLines(text, lines);
}

dsSTRING dsTextJoinLines(const dsARRAY<dsSTRING> &lines, int32_t first, int32_t count) {
  dsSTRING out;
  if (first < 0) first = 0;
  int32_t last = count < 0 ? lines.Length() : std::min(lines.Length(), first + count);
  for (int32_t i = first; i < last; ++i) {
    if (i > first) out += "\n";
    out += lines[i];
  }
  return out;
}

dsSTRING dsTextReindent(const char *text, int32_t indent) {
  dsARRAY<dsSTRING> lines;
  int32_t common = dsTextGetLines(text, lines);
  dsSTRING out;
  for (const dsSTRING &line : lines) {
    if (line.Length() > 0) {
      if (indent > 0) out += dsSTRING(' ', indent);
      out += line.CStr() + std::min(common, line.Length());
    }
    out += "\n";
  }
  return out;
}
