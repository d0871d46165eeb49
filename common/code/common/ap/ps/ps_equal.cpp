// Deep equality of property-sheet values.

#include "common/ap/ps/ps_equal.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"

bool psValueDeepEqual(const psVALUE &a, const psVALUE &b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  int32_t kind = a.GetKind();
  if (kind != b.GetKind()) return false;
  if (kind == psVALUE_KIND_SECTION) return psSectionEqual(a.AsSection(), b.AsSection());
  if (kind == psVALUE_KIND_ARRAY) {
    psARRAY arrayA, arrayB;
    a.GetArray(arrayA);
    b.GetArray(arrayB);
    return psArrayEqual(arrayA, arrayB);
  }
  return psVALUE::Compare(a, b) == 0;
}

bool psSectionEqual(const psSECTION &a, const psSECTION &b) {
  bool emptyA = a.IsEmpty();
  bool emptyB = b.IsEmpty();
  if (emptyA || emptyB) return emptyA == emptyB;
  int32_t count = a.GetCount();
  if (count != b.GetCount()) return false;
  for (int32_t i = 0; i < count; ++i) {
    const char *key = a.GetKeyAt(i).CStr();
    // Keys are matched one by one rather than through Find: a key may hold
    // dots, and b's parents must not answer for it.
    int32_t at = -1;
    for (int32_t j = 0; j < count && at < 0; ++j)
      if (std::strcmp(b.GetKeyAt(j).CStr(), key) == 0) at = j;
    if (at < 0) return false;
    if (!psValueDeepEqual(a.RefValueAt(i), b.RefValueAt(at))) return false;
  }
  return true;
}

bool psArrayEqual(const psARRAY &a, const psARRAY &b) {
  int32_t count = a.GetCount();
  if (count != b.GetCount()) return false;
  const psVALUE *valuesA = a.GetData();
  const psVALUE *valuesB = b.GetData();
  for (int32_t i = 0; i < count; ++i)
    if (!psValueDeepEqual(valuesA[i], valuesB[i])) return false;
  return true;
}
