// Console script lines, command tokens, option shapes and the usage layout.
#include "common/ap/console/ap_console_line.h"

#include <cstring>
#include <string>

namespace {
std::string Text(const dsSTRING_REF &ref) {
  return ref.length >= 0 ? std::string(ref.CStr(), static_cast<size_t>(ref.length)) : std::string(ref.CStr());
}
}  // namespace

void apConsoleSplitLines(const dsSTRING_REF &text, dsARRAY<dsSTRING> &lines) {
  std::string s;
  for (char c : Text(text)) {
    if (c != '\r') s += c;
  }
  for (size_t pos = s.find("\\\n"); pos != std::string::npos; pos = s.find("\\\n", pos)) s.erase(pos, 2);
  size_t start = 0;
  for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
    lines.Add(dsSTRING(s.c_str() + start, static_cast<int32_t>(nl - start)));
    start = nl + 1;
  }
  if (start < s.size()) lines.Add(dsSTRING(s.c_str() + start, static_cast<int32_t>(s.size() - start)));
}

bool apConsoleTokenize(const dsSTRING_REF &line, dsARRAY<dsSTRING> &tokens, dsSTRING *error) {
  tokens.Clear();
  std::string s = Text(line);
  bool word = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      // With no token yet there is nothing to append to: the escape starts one.
      if (i + 1 < s.size()) {
        if (tokens.IsEmpty()) tokens.Add(dsSTRING());
        tokens.Back() += s[++i];
      }
    } else if (c == ' ') {
      word = false;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      break;
    } else if (c == '"' || c == '\'') {
      size_t close = s.find(c, i + 1);
      if (close == std::string::npos) {
        if (error) *error = "No closing quote.";
        tokens.Clear();
        return false;
      }
      tokens.Add(dsSTRING(s.c_str() + i + 1, static_cast<int32_t>(close - i - 1)));
      i = close;
      word = false;
    } else if (c == '=' || c == '{' || c == '}') {
      if (word) tokens.Add(dsSTRING());
      word = false;
      tokens.Add(dsSTRING(c, 1));
    } else if (c == ',') {
      tokens.Add(dsSTRING(","));
      word = false;
    } else {
      if (!word) tokens.Add(dsSTRING());
      word = true;
      tokens.Back() += c;
    }
  }
  return true;
}

bool apArgIsLongOption(const dsSTRING_REF &arg) {
  std::string s = Text(arg);
  return s.size() > 2 && s[0] == '-' && s[1] == '-';
}

bool apArgIsShortOption(const dsSTRING_REF &arg) {
  std::string s = Text(arg);
  return s.size() == 2 && s[0] == '-' && ((s[1] >= 'A' && s[1] <= 'Z') || (s[1] >= 'a' && s[1] <= 'z'));
}

dsSTRING apCmdLineWrapUsage(const dsSTRING_REF &line, const dsSTRING_REF &description) {
  const size_t kWidth = 79;
  std::string l = Text(line), d = Text(description);
  size_t indent = 0;
  if (!d.empty()) {
    indent = l.find(d);
    if (indent == std::string::npos) return dsSTRING();
  }
  // An indent at or past the width would leave no room: such entries are
  // laid out without a hanging indent.
  if (indent >= kWidth) indent = 0;
  size_t chunk = kWidth - indent;
  std::string out;
  auto emit = [&](const std::string &text, size_t pad) { out += std::string(pad, ' ') + text + "\n"; };
  bool first = true;
  size_t start = 0;
  while (start <= l.size()) {
    size_t nl = l.find('\n', start);
    std::string piece = l.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? l.size() + 1 : nl + 1;
    if (piece.empty()) continue;
    size_t pos = 0;
    if (first) {
      emit(piece.substr(0, kWidth), 0);
      pos = kWidth;
      first = false;
    }
    for (; pos < piece.size(); pos += chunk) emit(piece.substr(pos, chunk), indent);
  }
  return dsSTRING(out.c_str(), static_cast<int32_t>(out.size()));
}
