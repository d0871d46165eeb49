// The printf format checker: a format becomes a list of argument kinds, and
// two lists are compared.
#include "common/ds/ds_format_check.h"

#include <cstring>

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
