// Text orders of the searches and the name-and-prefix search of file-name
// indexes.
#include "common/ds/ds_search.h"

#include <cctype>
#include <cstring>

namespace {

inline int Lower(unsigned char c) { return tolower(c); }

}  // namespace

int dsCompareText(const char *a, const char *b) { return dsSTRING::CompareText(a, b); }

int dsCompareTextNoCase(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a ? a : "");
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b ? b : "");
  for (;; ++x, ++y) {
    int cx = Lower(*x), cy = Lower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

int dsCompareTextNoCaseN(const char *a, const char *b, int32_t n) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a ? a : "");
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b ? b : "");
  for (int32_t i = 0; i < n; ++i, ++x, ++y) {
    int cx = Lower(*x), cy = Lower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
  return 0;
}

int dsCompareFileNameNoCase(const char *path, const char *key) {
  if (!path) path = "";
  if (!key) key = "";
  const char *name = path;
  const char *slash = strrchr(path, '\\');
  const char *fwd = strrchr(path, '/');
  if (fwd && (!slash || fwd > slash)) slash = fwd;
  if (slash) {
    name = slash + 1;
  } else if (const char *colon = strrchr(path, ':')) {
    name = colon + 1;
  }
  const char *dot = strrchr(name, '.');
  size_t n = dot ? size_t(dot - name) : strlen(name);
  // Compared in place over the name's n characters, as if it ended there.
  for (size_t i = 0;; ++i) {
    int cx = i < n ? Lower(static_cast<unsigned char>(name[i])) : 0;
    int cy = Lower(static_cast<unsigned char>(key[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

int32_t dsFindPrefixed(const dsSTRING_PAIR *data, int32_t count, const char *name, const char *prefix) {
  if (count <= 0) return -1;
  if (!prefix) prefix = "";
  size_t plen = strlen(prefix);
  auto cmp = [&](const dsSTRING_PAIR &e) {
    int c = dsSTRING::CompareText(e.first.CStr(), name);
    if (c == 0) c = strncmp(e.second.CStr(), prefix, plen);
    return c;
  };
  auto matches = [&](const dsSTRING_PAIR &e) {
    return dsSTRING::CompareText(e.first.CStr(), name) == 0 && strncmp(e.second.CStr(), prefix, plen) == 0;
  };
  int32_t lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (cmp(data[mid]) >= 0) hi = mid;
    else lo = mid;
  }
  if (matches(data[lo])) return lo;
  if (matches(data[hi])) return hi;
  return -1;
}
