// Case-blind name comparisons of the file-name search.
#include "engine/fio/search/fnm_text.h"

int32_t fnmCompareNoCase(const char *a, int32_t aLength, const char *b, int32_t bLength) {
  int32_t n = aLength < bLength ? aLength : bLength;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char x = fnmFold(static_cast<unsigned char>(a[i]));
    unsigned char y = fnmFold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

int32_t fnmComparePrefixNoCase(const char *text, int32_t textLength, const char *prefix, int32_t prefixLength) {
  int32_t n = textLength < prefixLength ? textLength : prefixLength;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char x = fnmFold(static_cast<unsigned char>(text[i]));
    unsigned char y = fnmFold(static_cast<unsigned char>(prefix[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return textLength < prefixLength ? -1 : 0;
}

bool fnmEndsWithNoCase(const char *text, int32_t textLength, const char *suffix, int32_t suffixLength) {
  if (suffixLength > textLength) return false;
  return fnmCompareNoCase(text + textLength - suffixLength, suffixLength, suffix, suffixLength) == 0;
}

int32_t fnmFileNameStart(const char *path, int32_t length) {
  for (int32_t i = length - 1; i >= 0; --i)
    if (fnmIsSeparator(path[i])) return i + 1;
  for (int32_t i = length - 1; i >= 0; --i)
    if (path[i] == ':') return i + 1;
  return 0;
}

void fnmLastComponent(const char *folder, int32_t length, int32_t *outStart, int32_t *outLength) {
  if (length > 0 && fnmIsSeparator(folder[length - 1])) --length;
  int32_t start = fnmFileNameStart(folder, length);
  *outStart = start;
  *outLength = length - start;
}
