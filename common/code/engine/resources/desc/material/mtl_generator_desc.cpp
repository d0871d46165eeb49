// Material generator descriptions in their three forms: the "slots" list
// first, then each variant's "value".
#include "engine/resources/desc/material/mtl_generator_desc.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/m3d/curve/m3d_curve_stream.h"
#include "engine/resources/desc/convert/ds_desc_collections.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/generated/res_desc_base.h"
#include "engine/resources/desc/material/mtl_slot_desc.h"

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

}  // namespace

// ---------------------------------------------------------------------------
// material_generator
// ---------------------------------------------------------------------------

bool material_generator::IsKindOf(const char *name) const { return std::strcmp(name, "material_generator") == 0; }

bool material_generator::ReadTag(uint32_t expected, apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  return !s.HasError() && tag == expected;
}

bool material_generator::ReadBinFields(apSTREAM &s) {
  uint32_t n = 0;
  apStreamRead(n, &s);
  if (s.HasError() || static_cast<int64_t>(n) * 4 > s.GetSize() - s.GetPosition()) {
    s.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  dsARRAY<dsSTRING> names;
  names.Resize(static_cast<int32_t>(n), dsSTRING());
  for (dsSTRING &name : names)
    if (!name.Read(s)) return false;
  slots = names;
  return true;
}

void material_generator::WriteBinFields(apSTREAM &s) const {
  apStreamWrite(static_cast<uint32_t>(slots.Length()), &s);
  for (const dsSTRING &name : slots) name.Write(s);
}

bool material_generator::ReadBin(apSTREAM &s) { return ReadTag(TypeTag, s) && ReadBinFields(s); }

void material_generator::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
}

void material_generator::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  psVALUE value = section.Find("slots");
  psARRAY array;
  psSECTION sub;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    slots.Resize(array.GetCount(), dsSTRING());
    for (int32_t i = 0; i < array.GetCount(); ++i) psReadStringField(slots[i], array.GetAt(i));
  } else if (value.GetSection(sub)) {
    for (int32_t i = 0; i < sub.GetCount(); ++i) {
      const psVALUE &entry = sub.RefValueAt(i);
      if (entry.IsEmpty()) continue;
      dsSTRING name;
      psReadStringField(name, entry);
      slots.Add(name);
    }
  }
}

void material_generator::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  psARRAY names;
  names.Create();
  for (const dsSTRING &name : slots) names.Append(psMakeStringValue(name));
  own.SetKeyValue("slots", psVALUE::FromArray(names));
  out = own;
}

void material_generator::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  dsJSON names = v.Get("slots");
  if (Absent(names) || names.GetKind() != dsJSON_ARRAY) return;
  slots.Resize(names.Size(), dsSTRING());
  for (int32_t i = 0; i < names.Size(); ++i) resDescField::JsonString(names.At(i), slots[i]);
}

void material_generator::SaveJsonFields(dsJSON &v) const {
  dsDescWriteTypeTag(this, v);
  dsJSON names;
  dsJsonFromStrings(slots, names);
  v.Set("slots", names);
}

void material_generator::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
}

// ---------------------------------------------------------------------------
// material_generator_const_color
// ---------------------------------------------------------------------------

bool material_generator_const_color::IsKindOf(const char *name) const {
  return std::strcmp(name, "material_generator_const_color") == 0 || material_generator::IsKindOf(name);
}

bool material_generator_const_color::ReadBin(apSTREAM &s) {
  if (!ReadTag(TypeTag, s) || !ReadBinFields(s)) return false;
  m3dV4 c{0, 0, 0, 0};
  apStreamRead(c.x, &s);
  apStreamRead(c.y, &s);
  apStreamRead(c.z, &s);
  apStreamRead(c.w, &s);
  if (s.HasError()) return false;
  value = c;
  return true;
}

void material_generator_const_color::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  apStreamWrite(value.x, &s);
  apStreamWrite(value.y, &s);
  apStreamWrite(value.z, &s);
  apStreamWrite(value.w, &s);
}

void material_generator_const_color::LoadPs(const psSECTION &section) {
  material_generator::LoadPs(section);
  if (!section.IsNull()) psReadVec4Field(value, section.Find("value"));
}

void material_generator_const_color::SavePs(psSECTION &out) const {
  material_generator::SavePs(out);
  out.SetKeyValue("value", psMakeVec4Value(value));
}

void material_generator_const_color::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  material_generator::LoadJson(v);
  mtlJsonToColor(v.Get("value"), value);
}

void material_generator_const_color::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
  dsJSON c;
  mtlJsonFromColor(value, c);
  v.Set("value", c);
}

// ---------------------------------------------------------------------------
// material_generator_const_float
// ---------------------------------------------------------------------------

bool material_generator_const_float::IsKindOf(const char *name) const {
  return std::strcmp(name, "material_generator_const_float") == 0 || material_generator::IsKindOf(name);
}

bool material_generator_const_float::ReadBin(apSTREAM &s) {
  if (!ReadTag(TypeTag, s) || !ReadBinFields(s)) return false;
  float f = 0.0f;
  apStreamRead(f, &s);
  if (s.HasError()) return false;
  value = f;
  return true;
}

void material_generator_const_float::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  apStreamWrite(value, &s);
}

void material_generator_const_float::LoadPs(const psSECTION &section) {
  material_generator::LoadPs(section);
  if (!section.IsNull()) psReadFloatField(value, section.Find("value"));
}

void material_generator_const_float::SavePs(psSECTION &out) const {
  material_generator::SavePs(out);
  out.SetKeyValue("value", psMakeFloatValue(value));
}

void material_generator_const_float::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  material_generator::LoadJson(v);
  dsJSON f = v.Get("value");
  if (Absent(f)) return;
  value = f.GetKind() == dsJSON_INT || f.GetKind() == dsJSON_FLOAT ? f.GetFloat() : 0.0f;
}

void material_generator_const_float::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
  v.Set("value", dsJSON::MakeFloat(value));
}

// ---------------------------------------------------------------------------
// material_generator_spline
// ---------------------------------------------------------------------------

bool material_generator_spline::IsKindOf(const char *name) const {
  return std::strcmp(name, "material_generator_spline") == 0 || material_generator::IsKindOf(name);
}

bool material_generator_spline::ReadBin(apSTREAM &s) {
  if (!ReadTag(TypeTag, s) || !ReadBinFields(s)) return false;
  // The pair reader swaps the holder's curve only when it reads keys.
  dsDESC_FLOAT_CURVE *holder = value.Get();
  if (holder) holder->AddRef();
  bool ok = m3dReadCurve(holder, s);
  value = dsDESC_FLOAT_CURVE_PTR::Adopt(holder);
  return ok && !s.HasError();
}

void material_generator_spline::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  m3dWriteCurve(value.Get(), s);
}

void material_generator_spline::LoadPs(const psSECTION &section) {
  material_generator::LoadPs(section);
  if (!section.IsNull()) psReadCurveField(value, section.Find("value"));
}

void material_generator_spline::SavePs(psSECTION &out) const {
  material_generator::SavePs(out);
  psVALUE curve;
  psValueFromCurve(value, curve);
  if (!curve.IsEmpty()) out.SetKeyValue("value", curve);
}

void material_generator_spline::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  material_generator::LoadJson(v);
  dsJSON c = v.Get("value");
  if (Absent(c)) return;
  // A present value always gives a curve of its own, empty when the value
  // holds no keys.
  value = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
  dsJsonToCurve(c, value);
}

void material_generator_spline::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
  dsJSON c;
  if (value) dsJsonFromCurve(value, c);
  else c = dsJSON::MakeObject();
  v.Set("value", c);
}
