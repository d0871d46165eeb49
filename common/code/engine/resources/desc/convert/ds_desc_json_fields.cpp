// JSON readers and writers of description fields.
#include "engine/resources/desc/convert/ds_desc_fields.h"

#include "common/m3d/curve/m3d_bezier_path.h"

namespace {

bool Absent(const dsJSON &value) { return value.IsNull() || value.GetKind() == dsJSON_NULL; }

// Exactly count elements read by index (absent ones as the JSON layer answers).
void ReadFloats(const dsJSON &value, int32_t count, float *out) {
  if (Absent(value)) return;
  for (int32_t i = 0; i < count; ++i) out[i] = value.At(i).GetFloat();
}

void WriteFloats(const float *in, int32_t count, dsJSON &out) {
  out = dsJSON::MakeArray();
  for (int32_t i = 0; i < count; ++i) out.Append(dsJSON::MakeFloat(in[i]));
}

}  // namespace

void dsJsonToVec2(const dsJSON &value, m3dV2 &field) { ReadFloats(value, 2, &field.x); }
void dsJsonToVec3(const dsJSON &value, m3dV &field) { ReadFloats(value, 3, &field.x); }
void dsJsonToVec4(const dsJSON &value, m3dV4 &field) { ReadFloats(value, 4, &field.x); }
void dsJsonToVec3Pair(const dsJSON &value, dsDESC_VEC3_PAIR &field) { ReadFloats(value, 6, &field.v[0].x); }
void dsJsonToVec2Triple(const dsJSON &value, dsDESC_VEC2_TRIPLE &field) { ReadFloats(value, 6, &field.v[0].x); }
void dsJsonToBox(const dsJSON &value, dsDESC_BOX &field) { ReadFloats(value, 15, &field.v[0].x); }

void dsJsonToQuat(const dsJSON &value, m3dQUAT &field) {
  if (Absent(value)) return;
  field.w = value.At(0).GetFloat();
  field.x = value.At(1).GetFloat();
  field.y = value.At(2).GetFloat();
  field.z = value.At(3).GetFloat();
}

void dsJsonToFirstTwo(const dsJSON &value, m3dV2 &field) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  if (value.Size() > 0) field.x = value.At(0).GetFloat();
  if (value.Size() > 1) field.y = value.At(1).GetFloat();
}

void dsJsonToMatrix(const dsJSON &value, m3dMATRIX &field) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  float *f = field.Data();
  for (int32_t i = 0; i < value.Size() && i < 16; ++i) f[i] = value.At(i).GetFloat();
}

void dsJsonToTransform(const dsJSON &value, dsDESC_TRANSFORM &field) {
  if (Absent(value)) return;
  dsJsonToVec3(value.Get("position"), field.position);
  dsJsonToVec3(value.Get("scale"), field.scale);
  dsJSON rotation = value.Get("rotation");
  if (!Absent(rotation)) {
    m3dV degrees = {0, 0, 0};
    dsJsonToVec3(rotation, degrees);
    m3dQUAT::FromEulerDeg(field.rotation, degrees);
  }
}

void dsJsonToCurve(const dsJSON &value, dsDESC_FLOAT_CURVE_PTR &field) {
  if (Absent(value)) return;
  const int32_t n = value.GetKind() == dsJSON_ARRAY ? value.Size() : 0;
  if (n == 0 || (n > 1 && n % 2 != 0)) return;
  // A new curve: the old one may be shared with the description this one
  // was copied from.
  field = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
  if (n == 1) {
    field->Resize(1);
    field->SetKey(0, 0.0f, value.At(0).GetFloat());
    return;
  }
  field->Resize(n / 2);
  for (int32_t j = 0; j < n / 2; ++j) field->SetKey(j, value.At(2 * j).GetFloat(), value.At(2 * j + 1).GetFloat());
}

void dsJsonToColorCurve(const dsJSON &value, dsDESC_COLOR_CURVE_PTR &field) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  const int32_t n = value.Size();
  auto f = [&value](int32_t i) { return value.At(i).GetFloat(); };
  if (n == 3 || n == 4) {
    field = dsDESC_COLOR_CURVE_PTR::Adopt(new dsDESC_COLOR_CURVE());
    field->Resize(1);
    if (n == 3)
      field->SetKey(0, 0.0f, f(0), f(1), f(2), 255.0f);
    else
      field->SetKey(0, 0.0f, f(1), f(2), f(3), f(0));
    return;
  }
  if (n < 5 || n % 5 != 0) return;
  field = dsDESC_COLOR_CURVE_PTR::Adopt(new dsDESC_COLOR_CURVE());
  field->Resize(n / 5);
  for (int32_t i = 0; i < n / 5; ++i) {
    const int32_t b = i * 5;
    field->SetKey(i, f(b), f(b + 2), f(b + 3), f(b + 4), f(b + 1));
  }
}

void dsJsonFromVec2(const m3dV2 &field, dsJSON &out) { WriteFloats(&field.x, 2, out); }
void dsJsonFromVec3(const m3dV &field, dsJSON &out) { WriteFloats(&field.x, 3, out); }
void dsJsonFromVec4(const m3dV4 &field, dsJSON &out) { WriteFloats(&field.x, 4, out); }
void dsJsonFromVec3Pair(const dsDESC_VEC3_PAIR &field, dsJSON &out) { WriteFloats(&field.v[0].x, 6, out); }
void dsJsonFromVec2Triple(const dsDESC_VEC2_TRIPLE &field, dsJSON &out) { WriteFloats(&field.v[0].x, 6, out); }
void dsJsonFromBox(const dsDESC_BOX &field, dsJSON &out) { WriteFloats(&field.v[0].x, 15, out); }
void dsJsonFromMatrix(const m3dMATRIX &field, dsJSON &out) { WriteFloats(field.Data(), 16, out); }

void dsJsonFromQuat(const m3dQUAT &field, dsJSON &out) {
  const float wxyz[4] = {field.w, field.x, field.y, field.z};
  WriteFloats(wxyz, 4, out);
}

void dsJsonFromTransform(const dsDESC_TRANSFORM &field, dsJSON &out) {
  out = dsJSON::MakeObject();
  dsJSON v;
  dsJsonFromVec3(field.position, v);
  out.Set("position", v);
  m3dV degrees;
  field.rotation.ToAnglesDeg(degrees);
  dsJsonFromVec3(degrees, v);
  out.Set("rotation", v);
  dsJsonFromVec3(field.scale, v);
  out.Set("scale", v);
}

void dsJsonFromCurve(const dsDESC_FLOAT_CURVE_PTR &field, dsJSON &out) {
  out = dsJSON::MakeArray();
  if (!field) return;
  for (int32_t i = 0; i < field->keyCount; ++i) {
    out.Append(dsJSON::MakeFloat(field->GetX(i)));
    out.Append(dsJSON::MakeFloat(field->GetScalar(i)));
  }
}

void dsJsonFromColorCurve(const dsDESC_COLOR_CURVE_PTR &field, dsJSON &out) {
  out = dsJSON::MakeArray();
  if (!field) return;
  for (int32_t i = 0; i < field->keyCount; ++i) {
    float rgba[4];
    field->GetValue(i, rgba);
    const float key[5] = {field->GetX(i), rgba[3], rgba[0], rgba[1], rgba[2]};
    for (float f : key) out.Append(dsJSON::MakeFloat(f));
  }
}

void dsJsonToPairCurve(const dsJSON &value, dsDESC_PAIR_CURVE &field) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  const int32_t n = value.Size();
  if (n == 0 || (n > 1 && n % 2 != 0)) return;
  if (n == 1) {
    field.Resize(1);
    field.SetKey(0, 0.0f, value.At(0).GetFloat());
    return;
  }
  field.Resize(n / 2);
  for (int32_t j = 0; j < n / 2; ++j) field.SetKey(j, value.At(2 * j).GetFloat(), value.At(2 * j + 1).GetFloat());
}

void dsJsonToSplineCurve(const dsJSON &value, dsDESC_PAIR_CURVE &field) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  dsARRAY<m3dV2> pairs;
  dsBezierFlatten(value, dsFLATTEN_TOLERANCE(), pairs);
  field.Resize(pairs.Length());
  for (int32_t i = 0; i < pairs.Length(); ++i) field.SetKey(i, pairs[i].x, pairs[i].y);
}
