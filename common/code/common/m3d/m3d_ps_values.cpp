// Math values in property sheets: vectors, quaternions, colours, boxes,
// matrices and curves read from arrays of numbers (and the legacy text of the
// small vectors), their writers, and the section accessors. Property sheets
// declare these members over forward-declared math types and stay free of
// the math library; they are defined here, so only a program that links the
// math library (the only one that can hold an m3dV to read into) has them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/ps/ap_value_builders.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

namespace {

// The array of a psARRAY value, or null for any other value.
const psARRAY *ArrayOf(const psVALUE &v) { return v.IsType(psTypePsArray()) ? &v.As<psARRAY>() : nullptr; }

bool ElementFloat(const psARRAY &a, int32_t i, float &out) {
  const psVALUE &e = a.RefAt(i);
  if (e.IsType(psTypeFloat())) {
    out = e.As<float>();
    return true;
  }
  return e.ConvertToFloat(out, psCONVERT_READ);
}

// The first n elements as floats; false when there are fewer or one fails.
bool Floats(const psARRAY &a, int32_t n, float *out) {
  if (a.GetCount() < n) return false;
  float tmp[16];
  for (int32_t i = 0; i < n; ++i)
    if (!ElementFloat(a, i, tmp[i])) return false;
  memcpy(out, tmp, sizeof(float) * static_cast<size_t>(n));
  return true;
}

// Converts what it can of the first n elements; the rest stays.
void FloatsLoose(const psARRAY &a, int32_t n, float *out) {
  for (int32_t i = 0; i < n; ++i) {
    float f;
    if (ElementFloat(a, i, f)) out[i] = f;
  }
}

// Legacy text: numbers at the start and after each ','.
int32_t ScanCommaFloats(const char *text, float *out, int32_t max) {
  int32_t n = 0;
  const char *p = text;
  while (n < max) {
    if (sscanf(p, "%f", &out[n]) != 1) break;
    ++n;
    p = strchr(p, ',');
    if (!p) break;
    ++p;
  }
  return n;
}

bool OldFloats(const psVALUE &v, int32_t n, float *out) {
  float tmp[4];
  if (ScanCommaFloats(v.As<dsSTRING>().CStr(), tmp, n) < n) return false;
  memcpy(out, tmp, sizeof(float) * static_cast<size_t>(n));
  return true;
}

psVALUE FloatArray(const float *values, int32_t n) {
  psARRAY a;
  for (int32_t i = 0; i < n; ++i) a.Append(psMakeFloatValue(values[i]));
  return psVALUE::FromArray(a);
}

bool CurveFits(const m3dCURVE &c, int32_t dims) { return !c.IsCompressed() && c.valueCount == dims; }

// Fills n keys of dims values from the array, stride floats per key: the
// key's position, then its values (read through `order` when given).
bool FillCurve(m3dCURVE &c, const psARRAY &a, int32_t keys, int32_t dims, const int32_t *order) {
  c.Resize(keys);
  int32_t stride = dims + 1;
  for (int32_t k = 0; k < keys; ++k) {
    float in[5] = {};
    float raw[5] = {};
    for (int32_t j = 0; j < stride; ++j) {
      float f = 0;
      ElementFloat(a, k * stride + j, f);
      raw[j] = f;
    }
    in[0] = raw[0];
    for (int32_t j = 0; j < dims; ++j) in[1 + j] = raw[1 + (order ? order[j] : j)];
    c.SetKey(k, in);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

bool psVALUE::ReadVec2(m3dV2 &out) const {
  float f[2];
  if (IsType(psTypePsOld())) {
    if (!OldFloats(*this, 2, f)) return false;
  } else {
    const psARRAY *a = ArrayOf(*this);
    if (!a || !Floats(*a, 2, f)) return false;
  }
  out.x = f[0];
  out.y = f[1];
  return true;
}

bool psVALUE::ReadVec3(m3dV &out) const {
  float f[3];
  if (IsType(psTypePsOld())) {
    if (!OldFloats(*this, 3, f)) return false;
  } else {
    const psARRAY *a = ArrayOf(*this);
    if (!a || !Floats(*a, 3, f)) return false;
  }
  out = {f[0], f[1], f[2]};
  return true;
}

bool psVALUE::ReadVec4(m3dV4 &out) const {
  const psARRAY *a = ArrayOf(*this);
  float f[4];
  if (!a || !Floats(*a, 4, f)) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

bool psVALUE::ReadQuat(m3dQUAT &out) const {
  const psARRAY *a = ArrayOf(*this);
  float f[4];
  if (!a || !Floats(*a, 4, f)) return false;
  out.x = f[0];
  out.y = f[1];
  out.z = f[2];
  out.w = f[3];
  return true;
}

bool psVALUE::ReadColor(m3dV4 &out) const {
  float f[4];
  int32_t n = 0;
  if (IsType(psTypePsOld())) {
    n = ScanCommaFloats(As<dsSTRING>().CStr(), f, 4);
    if (n < 3) return false;
  } else {
    const psARRAY *a = ArrayOf(*this);
    if (!a || a->GetCount() < 3) return false;
    n = a->GetCount() >= 4 ? 4 : 3;
    if (!Floats(*a, n, f)) return false;
  }
  if (n == 4)
    out = {f[1], f[2], f[3], f[0]};  // written as a, r, g, b
  else
    out = {f[0], f[1], f[2], 255.0f};
  return true;
}

bool psVALUE::ReadBox(m3dBOX &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a || a->GetCount() != 6) return false;
  float f[6] = {};
  FloatsLoose(*a, 6, f);
  out.bll = {f[0], f[1], f[2]};
  out.fur = {f[3], f[4], f[5]};
  return true;
}

bool psVALUE::ReadVec2Triple(m3dV2 out[3]) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a || a->GetCount() != 6) return false;
  float f[6] = {};
  FloatsLoose(*a, 6, f);
  for (int32_t i = 0; i < 3; ++i) {
    out[i].x = f[2 * i];
    out[i].y = f[2 * i + 1];
  }
  return true;
}

bool psVALUE::ReadObb(m3dOBB &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a || a->GetCount() != 15) return false;
  float *f = &out.org.x;  // five triples in storage order
  FloatsLoose(*a, 15, f);
  return true;
}

bool psVALUE::ReadMatrix(m3dMATRIX &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a || a->GetCount() < 16) return false;
  FloatsLoose(*a, 16, &out.m[0][0]);
  return true;
}

bool psVALUE::ReadCurve(m3dCURVE &out) const {
  if (!CurveFits(out, 1)) return false;
  const psARRAY *a = ArrayOf(*this);
  if (!a) {
    float v = 0;
    ConvertToFloat(v, psCONVERT_READ);
    out.Resize(1);
    float in[2] = {0.0f, v};
    out.SetKey(0, in);
    return true;
  }
  int32_t n = a->GetCount();
  if (n == 1) {
    float v = 0;
    ElementFloat(*a, 0, v);
    out.Resize(1);
    float in[2] = {0.0f, v};
    out.SetKey(0, in);
    return true;
  }
  if (n % 2 != 0) return false;
  return FillCurve(out, *a, n / 2, 1, nullptr);
}

bool psVALUE::ReadVec3Curve(m3dCURVE &out) const {
  if (!CurveFits(out, 3)) return false;
  const psARRAY *a = ArrayOf(*this);
  if (!a) {
    m3dV v = {0, 0, 0};
    ReadVec3(v);
    out.Resize(1);
    float in[4] = {0.0f, v.x, v.y, v.z};
    out.SetKey(0, in);
    return true;
  }
  if (a->GetCount() % 4 != 0) return false;
  return FillCurve(out, *a, a->GetCount() / 4, 3, nullptr);
}

bool psVALUE::ReadQuatCurve(m3dCURVE &out) const {
  if (!CurveFits(out, 4)) return false;
  const psARRAY *a = ArrayOf(*this);
  if (!a) {
    m3dQUAT q;
    q.w = 1;
    q.x = q.y = q.z = 0;
    ReadQuat(q);
    out.Resize(1);
    float in[5] = {0.0f, q.w, q.x, q.y, q.z};
    out.SetKey(0, in);
    return true;
  }
  if (a->GetCount() % 5 != 0) return false;
  // Written x, y, z, w; stored w first.
  static const int32_t order[4] = {3, 0, 1, 2};
  return FillCurve(out, *a, a->GetCount() / 5, 4, order);
}

bool psVALUE::ReadColorCurve(m3dCURVE &out) const {
  if (!CurveFits(out, 4)) return false;
  const psARRAY *a = ArrayOf(*this);
  if (!a) return false;
  int32_t n = a->GetCount();
  if (n == 3 || n == 4) {
    m3dV4 c;
    if (!ReadColor(c)) return false;
    out.Resize(1);
    float in[5] = {0.0f, c.x, c.y, c.z, c.w};
    out.SetKey(0, in);
    return true;
  }
  if (n <= 4 || n % 5 != 0) return false;
  // Written a, r, g, b; stored r, g, b, a.
  static const int32_t order[4] = {1, 2, 3, 0};
  return FillCurve(out, *a, n / 5, 4, order);
}

namespace {

// Every element as a float, 0 where one does not convert.
std::vector<float> AllFloats(const psARRAY &a) {
  std::vector<float> out(static_cast<size_t>(a.GetCount()), 0.0f);
  for (int32_t i = 0; i < a.GetCount(); ++i) ElementFloat(a, i, out[static_cast<size_t>(i)]);
  return out;
}

}  // namespace

bool psVALUE::ReadFloatTable(m3dCURVE_TABLE &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a) return true;
  std::vector<float> keys = AllFloats(*a);
  m3dFLOAT_LIST_VIEW view{keys.data(), static_cast<int32_t>(keys.size())};
  return out.Build(view);
}

bool psVALUE::ReadFloatSpline(m3dCURVE &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a) return false;
  std::vector<float> keys = AllFloats(*a);
  m3dFLOAT_LIST_VIEW view{keys.data(), static_cast<int32_t>(keys.size())};
  return m3dCurveFromFloatList(view, out);
}

bool psVALUE::ReadIntTable(m3dCOLOR_TABLE &out) const {
  const psARRAY *a = ArrayOf(*this);
  if (!a) return true;
  std::vector<float> keys(static_cast<size_t>(a->GetCount()), 0.0f);
  for (int32_t i = 0; i < a->GetCount(); ++i) {
    int32_t v = 0;
    if (a->RefAt(i).GetInt(v)) keys[static_cast<size_t>(i)] = static_cast<float>(v);
  }
  m3dFLOAT_LIST_VIEW view{keys.data(), static_cast<int32_t>(keys.size())};
  return out.Build(view);
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

psVALUE psMakeVec2Value(const m3dV2 &v) {
  float f[2] = {v.x, v.y};
  return FloatArray(f, 2);
}
psVALUE psMakeVec3Value(const m3dV &v) {
  float f[3] = {v.x, v.y, v.z};
  return FloatArray(f, 3);
}
psVALUE psMakeVec4Value(const m3dV4 &v) {
  float f[4] = {v.x, v.y, v.z, v.w};
  return FloatArray(f, 4);
}
psVALUE psMakeQuatValue(const m3dQUAT &q) {
  float f[4] = {q.x, q.y, q.z, q.w};
  return FloatArray(f, 4);
}
psVALUE psMakeColorValue(const m3dV4 &rgba) {
  float f[4] = {rgba.w, rgba.x, rgba.y, rgba.z};
  return FloatArray(f, 4);
}
psVALUE psMakeMatrixValue(const m3dMATRIX &m) { return FloatArray(&m.m[0][0], 16); }

psVALUE psMakeCurveValue(const m3dCURVE &curve) {
  psARRAY a;
  float values[16];
  for (int32_t k = 0; k < curve.keyCount; ++k) {
    a.Append(psMakeFloatValue(curve.GetX(k)));
    curve.GetValue(k, values);
    for (int32_t j = 0; j < curve.valueCount && j < 16; ++j) a.Append(psMakeFloatValue(values[j]));
  }
  return psVALUE::FromArray(a);
}

psVALUE psMakeScalarCurveValue(const m3dCURVE &curve) { return psMakeCurveValue(curve); }

// ---------------------------------------------------------------------------
// Section accessors
// ---------------------------------------------------------------------------

bool psSECTION::ReadVec2(const char *path, m3dV2 &out, uint32_t flags) const { return Find(path, flags).ReadVec2(out); }
bool psSECTION::ReadVec3(const char *path, m3dV &out, uint32_t flags) const { return Find(path, flags).ReadVec3(out); }
bool psSECTION::ReadVec4(const char *path, m3dV4 &out, uint32_t flags) const { return Find(path, flags).ReadVec4(out); }
bool psSECTION::ReadColor(const char *path, m3dV4 &out, uint32_t flags) const {
  return Find(path, flags).ReadColor(out);
}
bool psSECTION::ReadQuat(const char *path, m3dQUAT &out, uint32_t flags) const {
  return Find(path, flags).ReadQuat(out);
}

namespace {
template <class CURVE, class READ>
bool ReadSharedCurve(const psVALUE &v, m3dCURVE_SHARED<CURVE> *&curve, READ read) {
  if (v.IsEmpty()) return false;
  auto *fresh = new m3dCURVE_SHARED<CURVE>();
  if (!(v.*read)(*fresh)) {
    fresh->Release();
    return false;
  }
  if (curve) curve->Release();
  curve = fresh;
  return true;
}
}  // namespace

bool psSECTION::ReadCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR> *&curve, uint32_t flags) const {
  return ReadSharedCurve(Find(path, flags), curve, &psVALUE::ReadCurve);
}
bool psSECTION::ReadVec3Curve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR3> *&curve, uint32_t flags) const {
  return ReadSharedCurve(Find(path, flags), curve, &psVALUE::ReadVec3Curve);
}
bool psSECTION::ReadQuatCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_QUAT> *&curve, uint32_t flags) const {
  return ReadSharedCurve(Find(path, flags), curve, &psVALUE::ReadQuatCurve);
}
bool psSECTION::ReadColorCurve(const char *path, m3dCURVE_SHARED<m3dCURVE_LINEAR4> *&curve, uint32_t flags) const {
  return ReadSharedCurve(Find(path, flags), curve, &psVALUE::ReadColorCurve);
}

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

void psArrayAppendVec3(psARRAY &array, const m3dV &v) {
  psVALUE formatted = psMakeVec3Value(v);
  psARRAY numbers;
  formatted.GetArray(numbers);
  int32_t n = numbers.GetCount();
  for (int32_t i = 0; i < n; ++i) array.Append(numbers.GetAt(i));
}
