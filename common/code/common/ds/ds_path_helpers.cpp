// Path joining, last names and child-process command lines.
#include "common/ds/ds_path_helpers.h"

#include <cstring>

namespace {

template <class C>
bool IsSeparator(C c) { return c == C('\\') || c == C('/'); }

template <class C>
size_t TextLength(const C *text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// A part is skipped when it adds nothing: null, empty or the current folder.
template <class C>
bool IsSkippedPart(const C *part) {
  return !part || !part[0] || (part[0] == C('.') && !part[1]);
}

template <class S, class C>
void AppendPart(S &result, const C *part) {
  if (IsSkippedPart(part)) return;
  if (result.Length() > 0 && !IsSeparator(result.Last()) && !IsSeparator(part[0])) result += C('\\');
  result += part;
}

template <class S, class C>
S Join(const C *first, const C *second, const C *third, const C *fourth) {
  S result;
  if (first && first[0]) result = first;
  AppendPart(result, second);
  AppendPart(result, third);
  AppendPart(result, fourth);
  return result;
}

}  // namespace

dsSTRING dsPathJoin4(const char *first, const char *second, const char *third, const char *fourth) {
  return Join<dsSTRING>(first, second, third, fourth);
}

dsWSTRING dsWPathJoin4(const char16_t *first, const char16_t *second, const char16_t *third,
                       const char16_t *fourth) {
  return Join<dsWSTRING>(first, second, third, fourth);
}

dsSTRING dsPathGetLastName(const char *path) {
  constexpr size_t kMaxPath = 260;  // the platform path limit, terminator included
  size_t n = TextLength(path);
  if (n + 1 > kMaxPath) return dsSTRING();
  char work[kMaxPath];
  memcpy(work, path ? path : "", n);
  work[n] = 0;
  if (n > 0 && IsSeparator(work[n - 1])) work[--n] = 0;

  const char *name = work;
  const char *lastSep = nullptr;
  for (const char *p = work; *p; ++p)
    if (IsSeparator(*p)) lastSep = p;
  if (lastSep) {
    name = lastSep + 1;
  } else if (const char *colon = strrchr(work, ':')) {
    name = colon + 1;
  }
  return dsSTRING(name);
}

bool dsPathIsSafeName(const char *name) {
  if (!name || !*name) return false;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
  size_t n = 0;
  for (const char *p = name; *p; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return n <= 255;
}

dsSTRING osBuildCommandLine(const char *program, const dsARRAY<dsSTRING> &arguments) {
  dsSTRING line(256);
  line = program ? program : "";
  for (const dsSTRING &arg : arguments) {
    line += ' ';
    bool quote = arg.Find(' ') >= 0;
    if (quote) line += '"';
    line += arg;
    if (quote) line += '"';
  }
  return line;
}
