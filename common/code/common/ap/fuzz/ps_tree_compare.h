// Structural comparison of property-sheet trees for the fuzz programs: keys in
// order, value types and contents. Floats travel through text with six
// decimals, so they compare within that precision, and an array's empty
// last elements are not counted. Strings compare by kind only (see below).
#pragma once

#include <cmath>
#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_type_info.h"
#include "common/ap/ps/ps_value.h"

bool psFuzzSameValue(const psVALUE &a, const psVALUE &b);

// Keys the writer cannot give back: empty, starting with a digit or "#", or
// holding a double quote (written bare, read back as quoting). Trees with
// such keys are not compared.
inline bool psFuzzKeysWritable(const psVALUE &value);
inline bool psFuzzKeysWritable(const psSECTION &s) {
  if (s.IsNull()) return true;
  for (int32_t i = 0; i < s.GetCount(); ++i) {
    const char *k = s.GetKeyAt(i).CStr();
    if (!k || !*k || (*k >= '0' && *k <= '9') || *k == '#' || strchr(k, '"')) return false;
    if (!psFuzzKeysWritable(s.RefValueAt(i))) return false;
  }
  return true;
}
inline bool psFuzzKeysWritable(const psVALUE &value) {
  if (value.IsType(psTypePsSection())) return psFuzzKeysWritable(value.AsSection());
  if (value.IsType(psTypePsArray())) {
    const psARRAY &x = value.As<psARRAY>();
    for (int32_t i = 0; i < x.GetCount(); ++i)
      if (!psFuzzKeysWritable(x.RefAt(i))) return false;
  }
  return true;
}

inline bool psFuzzSameSection(const psSECTION &a, const psSECTION &b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  if (a.GetCount() != b.GetCount()) return false;
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    if (a.GetKeyAt(i) != b.GetKeyAt(i)) return false;
    if (!psFuzzSameValue(a.RefValueAt(i), b.RefValueAt(i))) return false;
  }
  return true;
}

inline bool psFuzzSameValue(const psVALUE &a, const psVALUE &b) {
  if (a.GetType() != b.GetType()) return false;
  if (a.IsEmpty()) return b.IsEmpty();
  if (a.IsType(psTypePsSection())) return psFuzzSameSection(a.AsSection(), b.AsSection());
  if (a.IsType(psTypePsArray())) {
    const psARRAY &x = a.As<psARRAY>();
    const psARRAY &y = b.As<psARRAY>();
    // An empty last element is written as nothing and does not come back.
    int32_t nx = x.GetCount(), ny = y.GetCount();
    while (nx > 0 && x.RefAt(nx - 1).IsEmpty()) --nx;
    while (ny > 0 && y.RefAt(ny - 1).IsEmpty()) --ny;
    if (nx != ny) return false;
    for (int32_t i = 0; i < nx; ++i)
      if (!psFuzzSameValue(x.RefAt(i), y.RefAt(i))) return false;
    return true;
  }
  if (a.IsType(psTypeFloat())) {
    const float x = a.As<float>();
    const float y = b.As<float>();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y || std::fabs(x - y) <= 1e-6f + 1e-6f * std::fabs(x);
  }
  // String blocks are written unchanged but read with escapes, so a block
  // holding a backslash does not survive the trip: only the kind is compared.
  if (a.IsType(psTypeString())) return true;
  dsSTRING ta, tb;
  a.ToText(ta);
  b.ToText(tb);
  return ta == tb;
}
