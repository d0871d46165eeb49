// Name comparisons of the file-name search: ASCII letters fold to lower case,
// every other byte compares unchanged, and order is by the folded bytes as
// unsigned values. Paths here use '\' and '/' as separators.
#pragma once

#include <cstdint>

inline unsigned char fnmFold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
inline bool fnmIsSeparator(char c) { return c == '\\' || c == '/'; }

// <0, 0 or >0; a text that is a prefix of the other orders first.
int32_t fnmCompareNoCase(const char *a, int32_t aLength, const char *b, int32_t bLength);
inline bool fnmEqualNoCase(const char *a, int32_t aLength, const char *b, int32_t bLength) {
  return aLength == bLength && fnmCompareNoCase(a, aLength, b, bLength) == 0;
}
// Compares only the first prefixLength characters of text with prefix: a
// shorter text that the prefix continues orders first.
int32_t fnmComparePrefixNoCase(const char *text, int32_t textLength, const char *prefix, int32_t prefixLength);
inline bool fnmStartsWithNoCase(const char *text, int32_t textLength, const char *prefix, int32_t prefixLength) {
  return fnmComparePrefixNoCase(text, textLength, prefix, prefixLength) == 0;
}
bool fnmEndsWithNoCase(const char *text, int32_t textLength, const char *suffix, int32_t suffixLength);

// Where the file-name part of a path starts: after the last separator, else
// after the last ':', else 0.
int32_t fnmFileNameStart(const char *path, int32_t length);
// The last component of a folder: one trailing separator removed, then the
// text after the last separator (else after the last ':', else all of it).
void fnmLastComponent(const char *folder, int32_t length, int32_t *outStart, int32_t *outLength);
