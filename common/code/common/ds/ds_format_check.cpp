// The printf format checker: a format becomes a list of argument kinds, and
// two lists are compared.
#include "common/ds/ds_format_check.h"

#include <cstring>
#include <initializer_list>

#include "common/ds/ds_string.h"

const char *dsFormatArgKindName(int32_t kind) {
  switch (kind) {
    case dsFORMAT_ARG_CHAR: return "char";
    case dsFORMAT_ARG_INT: return "int";
    case dsFORMAT_ARG_INT64: return "int64";
    case dsFORMAT_ARG_FLOAT: return "float";
    case dsFORMAT_ARG_STRING: return "char*";
    case dsFORMAT_ARG_POINTER: return "pointer";
    default: return "undefined";
  }
}

namespace {

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Windows size prefixes that fix the width whatever follows: on Windows
// %I64d and %Iu/%Id are 64-bit here (pointer-sized), and the engine's
// formatter reads them so; %I32 is a plain int.
bool IsIntConversion(char c) { return c && strchr("diouxX", c) != nullptr; }

// The first character of the run between "%" and the conversion character
// [begin, end) that breaks the shape flags, width, precision and at most one
// length modifier that fits the conversion; null when the shape holds. The
// formatter reads a run like "Illll" or "ls" with another argument layout than
// the kinds say, which would read arguments that were never passed.
const char *ShapeBreak(const char *begin, const char *end, char conversion) {
  const char *s = begin;
  while (s < end && strchr("-+#0", *s)) ++s;
  while (s < end && *s >= '0' && *s <= '9') ++s;
  if (s < end && *s == '.') {
    ++s;
    while (s < end && *s >= '0' && *s <= '9') ++s;
  }
  const char *modifier = s;
  for (const char *m : {"hh", "ll", "I64", "I32", "h", "l", "j", "z", "t", "L", "I"}) {
    size_t n = strlen(m);
    if (static_cast<size_t>(end - s) >= n && strncmp(s, m, n) == 0) {
      s += n;
      break;
    }
  }
  if (s != end) return s;
  if (modifier == end) return nullptr;
  if (strchr("csp", conversion)) return modifier;  // "%ls" would read a wide string
  if (strchr("AEFGaefg", conversion)) return end - modifier == 1 && (*modifier == 'l' || *modifier == 'L') ? nullptr : modifier;
  return *modifier == 'L' ? modifier : nullptr;
}

}  // namespace

bool dsCheckFormatString(const dsSTRING &format, dsFORMAT_ARG_KINDS &out, dsSTRING &message) {
  const char *text = format.CStr();
  const char *p = strchr(text, '%');
  while (p) {
    if (p[1] == '%') {
      p = strchr(p + 2, '%');
      continue;
    }
    if (out.count >= dsFORMAT_ARG_KINDS::kMax) {
      message.Printf("Format string [%s] has too many arguments", text);
      return false;
    }
    int32_t kind = dsFORMAT_ARG_UNDEFINED;
    const char *q = p + 1;
    for (; *q; ++q) {
      char c = *q;
      if (strchr("AEFGaefg", c)) {
        kind = dsFORMAT_ARG_FLOAT;
        break;
      }
      if (strchr("Xdioux", c)) {
        kind = dsFORMAT_ARG_INT;
        break;
      }
      if (c == 'c') {
        kind = dsFORMAT_ARG_CHAR;
        break;
      }
      if (c == 'p') {
        kind = dsFORMAT_ARG_POINTER;
        break;
      }
      if (c == 's') {
        kind = dsFORMAT_ARG_STRING;
        break;
      }
      if (strchr("0123456789.-+#lhjztLI", c)) {
        if (StartsWith(q, "I64") && IsIntConversion(q[3])) {
          kind = dsFORMAT_ARG_INT64;
          q += 3;
          break;
        }
        if (StartsWith(q, "I32") && IsIntConversion(q[3])) {
          kind = dsFORMAT_ARG_INT;
          q += 3;
          break;
        }
        if ((c == 'I' && IsIntConversion(q[1])) || StartsWith(q, "lld") || StartsWith(q, "lli") ||
            StartsWith(q, "llu") || StartsWith(q, "llo") || StartsWith(q, "llx") || StartsWith(q, "llX")) {
          kind = dsFORMAT_ARG_INT64;
          q += c == 'I' ? 1 : 2;
          break;
        }
        continue;
      }
      message.Printf("Undefined symbol '%c' after '%%', while parsing format string '%s'", c, text);
      return false;
    }
    if (kind != dsFORMAT_ARG_UNDEFINED) {
      if (const char *bad = ShapeBreak(p + 1, q, *q)) {
        message.Printf("Undefined symbol '%c' after '%%', while parsing format string '%s'", *bad, text);
        return false;
      }
    }
    out.kinds[out.count++] = kind;
    if (!*q) break;
    p = strchr(q + 1, '%');
  }
  return true;
}

bool dsCheckFormatArgs(const dsSTRING &format, const dsFORMAT_ARG_KINDS &required,
                       const dsFORMAT_ARG_KINDS &provided, dsSTRING &message) {
  if (required.count != provided.count) {
    message.Printf("Wrong count provided for format string [%s]: required %d, got %d", format.CStr(),
                   required.count, provided.count);
    return false;
  }
  for (int32_t i = 0; i < required.count; ++i) {
    if (required.kinds[i] != provided.kinds[i]) {
      message.Printf("Argument type mismatch: expected = '%s', got = '%s' (argument %d of format string '%s')",
                     dsFormatArgKindName(required.kinds[i]), dsFormatArgKindName(provided.kinds[i]), i + 1,
                     format.CStr());
      return false;
    }
  }
  return true;
}
