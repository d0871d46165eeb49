// Property-sheet readers and writers of description fields.
#include "engine/resources/desc/convert/ds_desc_fields.h"

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_loader.h"

#include <cmath>

namespace {

// Only a real array: GetArray would wrap any other value in one.
const psARRAY *ArrayOf(const psVALUE &value, psARRAY &holder) {
  if (value.GetKind() != psVALUE_KIND_ARRAY || !value.GetArray(holder)) return nullptr;
  return &holder;
}

// Exactly count numbers into out; false (out untouched) otherwise.
bool ExactFloats(const psVALUE &value, int32_t count, float *out) {
  psARRAY holder;
  const psARRAY *a = ArrayOf(value, holder);
  if (!a || a->GetCount() != count) return false;
  for (int32_t i = 0; i < count; ++i) out[i] = a->GetFloat(i, out[i]);
  return true;
}

psVALUE ArrayValue(const psVALUE *values, int32_t count) { return psVALUE::FromValueList(values, count); }

constexpr float kMinNormal = 1e-12f;

bool Normalize(m3dV &v) {
  float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (sq < kMinNormal) return false;
  float inv = 1.0f / std::sqrt(sq);
  v.x *= inv;
  v.y *= inv;
  v.z *= inv;
  return true;
}

}  // namespace

void psReadIntField(int32_t &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.GetInt(field);
}

void psReadBoolField(bool &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  bool b = field;
  if (value.GetBool(b)) field = b;
}

void psReadFloatField(float &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.GetFloat(field);
}

void psReadRandomPickField(dsRANDOM_CYCLE &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  int32_t n = 0;
  if (!value.GetInt(n)) return;
  dsRANDOM_CYCLE::Init(field, n);
}

void psReadStringField(dsSTRING &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  value.GetString(field);
}

void psReadStrIdField(dsSTRID &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  dsSTRING text;
  value.GetString(text);
  field = dsStrIdFromCStr(text.CStr());
}

void psReadTypedField(m3dV &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.ReadVec3(field);
}
void psReadVec2Field(m3dV2 &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.ReadVec2(field);
}
void psReadVec4Field(m3dV4 &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.ReadVec4(field);
}
void psReadQuatField(m3dQUAT &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.ReadQuat(field);
}

void psReadBoxField(dsDESC_BOX &field, const psVALUE &value) { ExactFloats(value, 15, &field.v[0].x); }
void psReadVec3PairField(dsDESC_VEC3_PAIR &field, const psVALUE &value) { ExactFloats(value, 6, &field.v[0].x); }
void psReadVec2TripleField(dsDESC_VEC2_TRIPLE &field, const psVALUE &value) { ExactFloats(value, 6, &field.v[0].x); }

void psReadFirstTwoField(m3dV2 &field, const psVALUE &value) {
  psARRAY holder;
  const psARRAY *a = ArrayOf(value, holder);
  if (!a) return;
  if (a->GetCount() > 0) field.x = a->GetFloat(0, field.x);
  if (a->GetCount() > 1) field.y = a->GetFloat(1, field.y);
}

void psReadMatrixField(m3dMATRIX &field, const psVALUE &value) {
  psARRAY holder;
  if (const psARRAY *a = ArrayOf(value, holder)) {
    float *f = field.Data();
    for (int32_t i = 0; i < a->GetCount() && i < 16; ++i) f[i] = a->GetFloat(i, f[i]);
    return;
  }
  psSECTION section;
  if (!value.GetSection(section)) return;
  m3dV pos = field.GetRow(3), dir = field.GetRow(2), up = field.GetRow(1);
  section.Find("pos").ReadVec3(pos);
  section.Find("dir").ReadVec3(dir);
  section.Find("up").ReadVec3(up);
  if (!Normalize(dir) || !Normalize(up)) return;
  m3dV right = {up.y * dir.z - up.z * dir.y, up.z * dir.x - up.x * dir.z, up.x * dir.y - up.y * dir.x};
  field.SetRow(0, right);
  field.SetRow(1, up);
  field.SetRow(2, dir);
  field.SetRow(3, pos);
  field.m[0][3] = field.m[1][3] = field.m[2][3] = 0.0f;
  field.m[3][3] = 1.0f;
}

void psReadCurveField(dsDESC_FLOAT_CURVE_PTR &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  auto curve = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
  if (value.GetKind() == psVALUE_KIND_STRING) {
    dsSTRING text;
    value.GetString(text);
    if (curve->ParseText(text.CStr(), 1.0f) && curve->keyCount == 1) {
      // One key stands for a constant: a second key one time unit on.
      float key[2] = {curve->GetX(0) + 1.0f, curve->GetScalar(0)};
      curve->Resize(2);
      curve->SetKey(1, key);
    }
  } else {
    value.ReadCurve(*curve);
  }
  field = curve;
}

void psReadColorCurveField(dsDESC_COLOR_CURVE_PTR &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  auto curve = dsDESC_COLOR_CURVE_PTR::Adopt(new dsDESC_COLOR_CURVE());
  value.ReadColorCurve(*curve);
  field = curve;
}

void psReadTable64Field(apREF_PTR<dsDESC_TABLE64> &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  auto table = apREF_PTR<dsDESC_TABLE64>::Adopt(new dsDESC_TABLE64());
  value.ReadFloatTable(*table);
  field = table;
}

void psReadTable1024Field(apREF_PTR<dsDESC_TABLE1024> &field, const psVALUE &value) {
  if (value.IsEmpty()) return;
  auto table = apREF_PTR<dsDESC_TABLE1024>::Adopt(new dsDESC_TABLE1024());
  value.ReadIntTable(*table);
  field = table;
}

void psReadSectionField(psSECTION &field, const psVALUE &value) {
  psSECTION section;
  if (value.GetSection(section)) field = section;
}

void psReadTransformField(dsDESC_TRANSFORM &field, const psVALUE &value) {
  psSECTION section;
  if (!value.GetSection(section)) return;
  section.Find("position").ReadVec3(field.position);
  section.Find("scale").ReadVec3(field.scale);
  m3dV degrees;
  if (section.Find("rotation").ReadVec3(degrees)) m3dQUAT::FromEulerDeg(field.rotation, degrees);
}

void psValueFromVec2(const m3dV2 &field, psVALUE &out) { out = psMakeVec2Value(field); }
void psValueFromVec3(const m3dV &field, psVALUE &out) { out = psMakeVec3Value(field); }
void psValueFromVec4(const m3dV4 &field, psVALUE &out) { out = psMakeVec4Value(field); }
void psValueFromQuat(const m3dQUAT &field, psVALUE &out) { out = psMakeQuatValue(field); }
void psValueFromMatrix(const m3dMATRIX &field, psVALUE &out) { out = psMakeMatrixValue(field); }

void psValueFromBox(const dsDESC_BOX &field, psVALUE &out) {
  psVALUE values[5];
  for (int32_t i = 0; i < 5; ++i) values[i] = psMakeVec3Value(field.v[i]);
  out = ArrayValue(values, 5);
}

void psValueFromVec3Pair(const dsDESC_VEC3_PAIR &field, psVALUE &out) {
  psVALUE values[2] = {psMakeVec3Value(field.v[0]), psMakeVec3Value(field.v[1])};
  out = ArrayValue(values, 2);
}

void psValueFromVec2Triple(const dsDESC_VEC2_TRIPLE &field, psVALUE &out) {
  psVALUE values[3] = {psMakeVec2Value(field.v[0]), psMakeVec2Value(field.v[1]), psMakeVec2Value(field.v[2])};
  out = ArrayValue(values, 3);
}

void psValueFromCurve(const dsDESC_FLOAT_CURVE_PTR &field, psVALUE &out) {
  if (field) out = psMakeScalarCurveValue(*field);
  else out.Reset();
}

void psValueFromColorCurve(const dsDESC_COLOR_CURVE_PTR &field, psVALUE &out) {
  if (!field) return;
  // Keys are written time, alpha, red, green, blue: alpha first.
  psARRAY array;
  array.Create();
  for (int32_t i = 0; i < field->keyCount; ++i) {
    float rgba[4];
    field->GetValue(i, rgba);
    const float key[5] = {field->GetX(i), rgba[3], rgba[0], rgba[1], rgba[2]};
    for (float f : key) array.Append(psMakeFloatValue(f));
  }
  out = psVALUE::FromArray(array);
}

void psValueFromTable64(const apREF_PTR<dsDESC_TABLE64> &field, psVALUE &out) {
  out = psMakeBoolValue(static_cast<bool>(field));
}

void psValueFromTable1024(const apREF_PTR<dsDESC_TABLE1024> &field, psVALUE &out) {
  out = psMakeBoolValue(static_cast<bool>(field));
}

void psValueFromTransform(const dsDESC_TRANSFORM &field, psVALUE &out) {
  psSECTION section;
  section.Create();
  m3dV degrees;
  field.rotation.ToAnglesDeg(degrees);
  section.SetKeyValue("position", psMakeVec3Value(field.position));
  section.SetKeyValue("rotation", psMakeVec3Value(degrees));
  section.SetKeyValue("scale", psMakeVec3Value(field.scale));
  out = psVALUE::FromSection(section);
}

void psReadPairCurveField(dsDESC_PAIR_CURVE &field, const psVALUE &value) {
  if (!value.IsEmpty()) value.ReadCurve(field);
}

void psReadMapField(ParamList &field, const psVALUE &value) {
  psSECTION section;
  if (!value.GetSection(section)) return;
  for (int32_t i = 0; i < section.GetCount(); ++i) field.Set(section.GetKeyAt(i), section.GetValueAt(i));
}

void psValueFromPairCurve(const dsDESC_PAIR_CURVE &field, psVALUE &out) { out = psMakeCurveValue(field); }

void psValueFromVec4Array(const m3dV4 &field, psVALUE &out) {
  psVALUE values[4] = {psMakeFloatValue(field.x), psMakeFloatValue(field.y), psMakeFloatValue(field.z),
                       psMakeFloatValue(field.w)};
  out = ArrayValue(values, 4);
}

void psValueFromSection(const psSECTION &field, psVALUE &out) { out = psVALUE::FromSection(field); }

psSECTION dsLAZY_SECTION::Get() {
  if (section_.IsNull()) {
    psLOADER *loader = psGetLoader();
    if (loader && !recordPath_.IsEmpty()) {
      dsSTRING hint = dsSTRING("while loading section ") + recordPath_;
      section_ = loader->LoadPakRecord(recordPath_.CStr(), "root", hint.CStr());
    }
    if (section_.IsNull()) section_.Create();
  }
  return section_;
}
