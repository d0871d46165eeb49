// Field converters of the description text forms: property-sheet value to
// field and back, JSON value to field and back, one function per field type.
// A missing (empty) value or JSON null always leaves the field as it was.
// Text forms write quaternions w first, colour keys alpha first and angles in
// degrees.
#pragma once

#include <cstdint>

#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_stream.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_random.h"
#include "common/m3d/m3d_v.h"
#include "engine/resources/desc/core/ds_desc.h"

// Field types of descriptions that the math library has no type for.
struct dsDESC_BOX {
  m3dV v[5];
};
struct dsDESC_VEC3_PAIR {
  m3dV v[2];
};
struct dsDESC_VEC2_TRIPLE {
  m3dV2 v[3];
};
struct dsDESC_TRANSFORM {
  m3dV position{0, 0, 0};
  m3dQUAT rotation{1, 0, 0, 0};
  m3dV scale{1, 1, 1};
};

// Counted curves: a float curve has one value per key, a colour curve four
// (r, g, b, a on the 0 to 255 scale).
typedef m3dSHARED_SCALAR_CURVE dsDESC_FLOAT_CURVE;
typedef m3dSHARED_COLOR_CURVE dsDESC_COLOR_CURVE;
typedef apREF_PTR<dsDESC_FLOAT_CURVE> dsDESC_FLOAT_CURVE_PTR;
typedef apREF_PTR<dsDESC_COLOR_CURVE> dsDESC_COLOR_CURVE_PTR;

// A curve of (time, value) keys held by value: the readers fill the existing
// curve rather than replacing it.
typedef m3dCURVE_LINEAR dsDESC_PAIR_CURVE;

// Counted sampled tables (64 and 1,024 samples).
struct dsDESC_TABLE64 : m3dCURVE_TABLE {
  void AddRef() { apAtomicIncrement(&refCount); }
  void Release() {
    if (apAtomicDecrement(&refCount) <= 0) delete this;
  }
};
struct dsDESC_TABLE1024 : m3dCOLOR_TABLE {
  void AddRef() { apAtomicIncrement(&refCount); }
  void Release() {
    if (apAtomicDecrement(&refCount) <= 0) delete this;
  }
};

// ---------------------------------------------------------------------------
// Property-sheet readers: (field, value); the value may be empty.
// ---------------------------------------------------------------------------
void psReadIntField(int32_t &field, const psVALUE &value);
void psReadBoolField(bool &field, const psVALUE &value);
void psReadFloatField(float &field, const psVALUE &value);
void psReadRandomPickField(dsRANDOM_CYCLE &field, const psVALUE &value);
void psReadStringField(dsSTRING &field, const psVALUE &value);
void psReadStrIdField(dsSTRID &field, const psVALUE &value);
void psReadTypedField(m3dV &field, const psVALUE &value);
void psReadVec2Field(m3dV2 &field, const psVALUE &value);
void psReadVec4Field(m3dV4 &field, const psVALUE &value);
void psReadQuatField(m3dQUAT &field, const psVALUE &value);
// Exactly 15, 6 and 6 numbers, else untouched.
void psReadBoxField(dsDESC_BOX &field, const psVALUE &value);
void psReadVec3PairField(dsDESC_VEC3_PAIR &field, const psVALUE &value);
void psReadVec2TripleField(dsDESC_VEC2_TRIPLE &field, const psVALUE &value);
// Elements 0 and 1 of an array, each when present.
void psReadFirstTwoField(m3dV2 &field, const psVALUE &value);
// An array of up to 16 numbers, or a section {pos, dir, up}.
void psReadMatrixField(m3dMATRIX &field, const psVALUE &value);
// Text "t;v|t;v" or the parser's curve form.
void psReadCurveField(dsDESC_FLOAT_CURVE_PTR &field, const psVALUE &value);
void psReadColorCurveField(dsDESC_COLOR_CURVE_PTR &field, const psVALUE &value);
void psReadTable64Field(apREF_PTR<dsDESC_TABLE64> &field, const psVALUE &value);
void psReadTable1024Field(apREF_PTR<dsDESC_TABLE1024> &field, const psVALUE &value);
void psReadSectionField(psSECTION &field, const psVALUE &value);
// A section {position, rotation (degrees), scale}.
void psReadTransformField(dsDESC_TRANSFORM &field, const psVALUE &value);
// The parser's curve form into the existing curve.
void psReadPairCurveField(dsDESC_PAIR_CURVE &field, const psVALUE &value);
// Every child of the value's section, in section order, set into the map.
void psReadMapField(ParamList &field, const psVALUE &value);
// A non-empty array: the list becomes its elements, each converted to T
// (an element that does not convert keeps T's default). Anything else
// leaves the list as it was.
template <class T>
void psReadListField(dsARRAY<T> &field, const psVALUE &value) {
  psARRAY array;
  if (value.GetKind() != psVALUE_KIND_ARRAY || !value.GetArray(array) || array.IsEmpty()) return;
  field.Clear();
  field.Resize(array.GetCount());
  for (int32_t i = 0; i < array.GetCount(); ++i) array.RefAt(i).GetAs(field[i], 0);
}

// ---------------------------------------------------------------------------
// Property-sheet writers: (field, out value).
// ---------------------------------------------------------------------------
void psValueFromVec2(const m3dV2 &field, psVALUE &out);
void psValueFromVec3(const m3dV &field, psVALUE &out);
void psValueFromVec4(const m3dV4 &field, psVALUE &out);
void psValueFromQuat(const m3dQUAT &field, psVALUE &out);
void psValueFromMatrix(const m3dMATRIX &field, psVALUE &out);
void psValueFromBox(const dsDESC_BOX &field, psVALUE &out);
void psValueFromVec3Pair(const dsDESC_VEC3_PAIR &field, psVALUE &out);
void psValueFromVec2Triple(const dsDESC_VEC2_TRIPLE &field, psVALUE &out);
void psValueFromCurve(const dsDESC_FLOAT_CURVE_PTR &field, psVALUE &out);
// An absent colour curve writes nothing.
void psValueFromColorCurve(const dsDESC_COLOR_CURVE_PTR &field, psVALUE &out);
// Whether the field holds a table.
void psValueFromTable64(const apREF_PTR<dsDESC_TABLE64> &field, psVALUE &out);
void psValueFromTable1024(const apREF_PTR<dsDESC_TABLE1024> &field, psVALUE &out);
void psValueFromTransform(const dsDESC_TRANSFORM &field, psVALUE &out);
void psValueFromPairCurve(const dsDESC_PAIR_CURVE &field, psVALUE &out);
// Four float values as an array.
void psValueFromVec4Array(const m3dV4 &field, psVALUE &out);
void psValueFromSection(const psSECTION &field, psVALUE &out);

/*
  dsLAZY_SECTION: a section that a record names by its packaged record path
  and loads on the first request; a record that gives no section leaves an
  empty one, so the load is tried once.
*/
class dsLAZY_SECTION {
public:
  dsLAZY_SECTION() = default;
  explicit dsLAZY_SECTION(const char *recordPath) : recordPath_(recordPath) {}
  // A copy of the handle.
  psSECTION Get();
  const dsSTRING &GetRecordPath() const { return recordPath_; }
  bool IsLoaded() const { return !section_.IsNull(); }

private:
  dsSTRING recordPath_;
  psSECTION section_;
};

// ---------------------------------------------------------------------------
// JSON readers: (value, field); nothing for an empty handle or JSON null.
// ---------------------------------------------------------------------------
void dsJsonToVec2(const dsJSON &value, m3dV2 &field);
void dsJsonToVec3(const dsJSON &value, m3dV &field);
void dsJsonToVec4(const dsJSON &value, m3dV4 &field);
// [w, x, y, z]
void dsJsonToQuat(const dsJSON &value, m3dQUAT &field);
void dsJsonToVec3Pair(const dsJSON &value, dsDESC_VEC3_PAIR &field);
void dsJsonToVec2Triple(const dsJSON &value, dsDESC_VEC2_TRIPLE &field);
void dsJsonToBox(const dsJSON &value, dsDESC_BOX &field);
void dsJsonToFirstTwo(const dsJSON &value, m3dV2 &field);
// At most 16 numbers in memory order.
void dsJsonToMatrix(const dsJSON &value, m3dMATRIX &field);
// {"position", "scale", "rotation" (degrees)}, each key optional.
void dsJsonToTransform(const dsJSON &value, dsDESC_TRANSFORM &field);
// [v] is one key at time 0; [t, v, t, v, ...] pairs; an odd count above 1 is ignored.
void dsJsonToCurve(const dsJSON &value, dsDESC_FLOAT_CURVE_PTR &field);
// As dsJsonToCurve into the existing curve; the value must be an array.
void dsJsonToPairCurve(const dsJSON &value, dsDESC_PAIR_CURVE &field);
// A Bézier path of six numbers per knot, flattened to (time, value) keys
// (distance 0.005, angle 30 degrees, cusp 10 degrees); the value must be an
// array.
void dsJsonToSplineCurve(const dsJSON &value, dsDESC_PAIR_CURVE &field);
// [r, g, b], [a, r, g, b] or [t, a, r, g, b]*n.
void dsJsonToColorCurve(const dsJSON &value, dsDESC_COLOR_CURVE_PTR &field);

// ---------------------------------------------------------------------------
// JSON writers: (field, out value); the output is replaced.
// ---------------------------------------------------------------------------
void dsJsonFromVec2(const m3dV2 &field, dsJSON &out);
void dsJsonFromVec3(const m3dV &field, dsJSON &out);
void dsJsonFromVec4(const m3dV4 &field, dsJSON &out);
void dsJsonFromQuat(const m3dQUAT &field, dsJSON &out);
void dsJsonFromVec3Pair(const dsDESC_VEC3_PAIR &field, dsJSON &out);
void dsJsonFromVec2Triple(const dsDESC_VEC2_TRIPLE &field, dsJSON &out);
void dsJsonFromBox(const dsDESC_BOX &field, dsJSON &out);
void dsJsonFromMatrix(const m3dMATRIX &field, dsJSON &out);
void dsJsonFromTransform(const dsDESC_TRANSFORM &field, dsJSON &out);
void dsJsonFromCurve(const dsDESC_FLOAT_CURVE_PTR &field, dsJSON &out);
void dsJsonFromColorCurve(const dsDESC_COLOR_CURVE_PTR &field, dsJSON &out);
