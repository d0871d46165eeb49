// Index remapping and least common multiples (the templates are in the header).
#include "common/ds/ds_list_util.h"

int32_t dsRemapIndices(dsARRAY<int32_t> &indices, const dsARRAY<int32_t> &table) {
  int32_t unmapped = 0;
  for (int32_t &x : indices) {
    if (x < 0 || x >= table.Length()) {
      ++unmapped;
      continue;
    }
    x = table[x];
  }
  return unmapped;
}

int32_t dsLcm(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  int32_t x = a, y = b;
  while (y != 0) {
    int32_t r = x % y;
    x = y;
    y = r;
  }
  return b * (a / x);
}

int32_t dsLcmOfList(const dsARRAY<int32_t> &list) {
  if (list.IsEmpty()) return 0;
  int32_t m = list[0];
  for (int32_t i = 1; i < list.Length(); ++i) m = dsLcm(m, list[i]);
  return m;
}

void dsMoveToFrontBySuffix(dsARRAY<dsSTRING> &list, const dsSTRING_REF &suffix) {
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i].EndsWith(suffix, true)) {
      dsSTRING moved = list[i];
      list.RemoveAt(i);
      list.Insert(0, moved);
      return;
    }
}
