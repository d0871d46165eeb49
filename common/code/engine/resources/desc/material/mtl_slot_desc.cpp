// Material slot descriptions in their three forms, and parameter resolution.
#include "engine/resources/desc/material/mtl_slot_desc.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/generated/res_desc_base.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/table/res_desc_table.h"

namespace {

mtlSHADER_PARAM_RESOLVER g_resolver = nullptr;

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

// The materials list: a ps array gives the length, a section appends.
void PsReadIds(dsARRAY<dsSTRID> &ids, const psVALUE &value) {
  psARRAY array;
  psSECTION sub;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    ids.Resize(array.GetCount(), dsSTRID());
    for (int32_t i = 0; i < array.GetCount(); ++i) psReadStrIdField(ids[i], array.GetAt(i));
  } else if (value.GetSection(sub)) {
    for (int32_t i = 0; i < sub.GetCount(); ++i) {
      const psVALUE &entry = sub.RefValueAt(i);
      if (entry.IsEmpty()) continue;
      dsSTRID id;
      psReadStrIdField(id, entry);
      ids.Add(id);
    }
  }
}

void JsonReadIds(dsARRAY<dsSTRID> &ids, const dsJSON &value) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  ids.Resize(value.Size(), dsSTRID());
  for (int32_t i = 0; i < value.Size(); ++i) {
    dsJSON e = value.At(i);
    if (Absent(e)) continue;
    dsSTRING text;
    resDescField::JsonString(e, text);
    ids[i] = dsStrIdFromCStr(text.CStr());
  }
}

template <class T>
bool ReadPlain(T &out, apSTREAM &s) {
  T v{};
  apStreamRead(v, &s);
  if (s.HasError()) return false;
  out = v;
  return true;
}

bool ReadPlain(m3dV4 &out, apSTREAM &s) {
  m3dV4 v{0, 0, 0, 0};
  apStreamRead(v.x, &s);
  apStreamRead(v.y, &s);
  apStreamRead(v.z, &s);
  apStreamRead(v.w, &s);
  if (s.HasError()) return false;
  out = v;
  return true;
}

void WritePlain(const m3dV4 &v, apSTREAM &s) {
  apStreamWrite(v.x, &s);
  apStreamWrite(v.y, &s);
  apStreamWrite(v.z, &s);
  apStreamWrite(v.w, &s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameter resolution
// ---------------------------------------------------------------------------

void mtlSetShaderParamResolver(mtlSHADER_PARAM_RESOLVER resolver) { g_resolver = resolver; }

void mtlParseSlotParameter(const char *text, mtlSHADER_PARAM &out) {
  out = mtlSHADER_PARAM();
  if (!text || !*text || !g_resolver) return;
  int32_t shader = mtlNO_SHADER;
  int64_t offset = 0;
  g_resolver(text, shader, offset);
  if (shader < 0 || shader >= mtlNO_SHADER) return;
  out.shader = static_cast<uint8_t>(shader);
  out.offset = offset;
}

// ---------------------------------------------------------------------------
// material_slot
// ---------------------------------------------------------------------------

bool material_slot::IsKindOf(const char *name) const { return std::strcmp(name, "material_slot") == 0; }

const dsCLASS_ID &material_slot::GetClassId() const {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &dsRootClassId(), dsGetClassIdRegistry());
}

void material_slot::SetParameter(const char *text) {
  parameterText = text ? text : "";
  mtlParseSlotParameter(parameterText.CStr(), parameter);
}

bool material_slot::ReadBinFields(apSTREAM &s) {
  dsARRAY<dsSTRID> ids;
  dsSTRING text;
  if (!dsReadStrIdArray(ids, s) || !text.Read(s)) return false;
  materials = ids;
  SetParameter(text.CStr());
  return true;
}

void material_slot::WriteBinFields(apSTREAM &s) const {
  dsWriteStrIdArray(materials, s);
  parameterText.Write(s);
}

bool material_slot::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  return ReadBinFields(s);
}

void material_slot::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
}

void material_slot::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  PsReadIds(materials, section.Find("materials"));
  // An absent key keeps the parameter: re-reading a slot with a section of
  // overrides must not drop what the first section set.
  psVALUE value = section.Find("parameter");
  if (value.IsEmpty()) return;
  dsSTRING text;
  value.GetString(text);
  SetParameter(text.CStr());
}

void material_slot::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  psARRAY ids;
  ids.Create();
  for (const dsSTRID &id : materials) ids.Append(psMakeStringValue(id.CStr()));
  own.SetKeyValue("materials", psVALUE::FromArray(ids));
  own.SetKeyValue("parameter", psMakeStringValue(parameterText));
  out = own;
}

void material_slot::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  JsonReadIds(materials, v.Get("materials"));
  dsJSON p = v.Get("parameter");
  if (Absent(p)) return;  // a partial document keeps the parameter
  dsSTRING text;
  resDescField::JsonString(p, text);  // a non-string is taken as its JSON text
  SetParameter(text.CStr());
}

void material_slot::SaveJsonFields(dsJSON &v) const {
  dsDescWriteTypeTag(this, v);
  dsJSON ids = dsJSON::MakeArray();
  for (const dsSTRID &id : materials) ids.Append(dsJSON::MakeString(id.CStr()));
  v.Set("materials", ids);
  v.Set("parameter", dsJSON::MakeString(parameterText.CStr()));
}

void material_slot::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
}

// ---------------------------------------------------------------------------
// material_slot_float
// ---------------------------------------------------------------------------

bool material_slot_float::IsKindOf(const char *name) const {
  return std::strcmp(name, "material_slot_float") == 0 || material_slot::IsKindOf(name);
}

const dsCLASS_ID &material_slot_float::GetClassId() const {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &material_slot::GetClassId(), dsGetClassIdRegistry());
}

bool material_slot_float::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  return ReadBinFields(s) && ReadPlain(defaultValue, s);
}

void material_slot_float::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  apStreamWrite(defaultValue, &s);
}

void material_slot_float::LoadPs(const psSECTION &section) {
  material_slot::LoadPs(section);
  if (!section.IsNull()) psReadFloatField(defaultValue, section.Find("default"));
}

void material_slot_float::SavePs(psSECTION &out) const {
  material_slot::SavePs(out);
  out.SetKeyValue("default", psMakeFloatValue(defaultValue));
}

void material_slot_float::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  material_slot::LoadJson(v);
  dsJSON d = v.Get("default");
  if (!Absent(d)) defaultValue = d.GetFloat();
}

void material_slot_float::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
  v.Set("default", dsJSON::MakeFloat(defaultValue));
}

// ---------------------------------------------------------------------------
// material_slot_color
// ---------------------------------------------------------------------------

void mtlJsonToColor(const dsJSON &value, m3dV4 &color) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  color.w = value.At(0).GetFloat();
  color.x = value.At(1).GetFloat();
  color.y = value.At(2).GetFloat();
  color.z = value.At(3).GetFloat();
}

void mtlJsonFromColor(const m3dV4 &color, dsJSON &out) {
  out = dsJSON::MakeArray();
  out.Append(dsJSON::MakeFloat(color.w));
  out.Append(dsJSON::MakeFloat(color.x));
  out.Append(dsJSON::MakeFloat(color.y));
  out.Append(dsJSON::MakeFloat(color.z));
}

bool material_slot_color::IsKindOf(const char *name) const {
  return std::strcmp(name, "material_slot_color") == 0 || material_slot::IsKindOf(name);
}

const dsCLASS_ID &material_slot_color::GetClassId() const {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &material_slot::GetClassId(), dsGetClassIdRegistry());
}

bool material_slot_color::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  return ReadBinFields(s) && ReadPlain(defaultValue, s);
}

void material_slot_color::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  WritePlain(defaultValue, s);
}

void material_slot_color::LoadPs(const psSECTION &section) {
  material_slot::LoadPs(section);
  if (!section.IsNull()) psReadVec4Field(defaultValue, section.Find("default"));
}

void material_slot_color::SavePs(psSECTION &out) const {
  material_slot::SavePs(out);
  out.SetKeyValue("default", psMakeVec4Value(defaultValue));
}

void material_slot_color::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  material_slot::LoadJson(v);
  mtlJsonToColor(v.Get("default"), defaultValue);
}

void material_slot_color::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  SaveJsonFields(v);
  dsJSON d;
  mtlJsonFromColor(defaultValue, d);
  v.Set("default", d);
}

// ---------------------------------------------------------------------------
// Library
// ---------------------------------------------------------------------------

resDESC_LIBRARY *mtlGetSlotDescLibrary() {
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), ".matslot");
  if (item) return static_cast<resDESC_LIBRARY *>(item);
  return new resDESC_LIBRARY("matslots", ".matslot", false, false);
}

bool mtlRegisterSlotClasses() {
  resDESC_LIBRARY *library = mtlGetSlotDescLibrary();
  bool ok = library->RegisterClassOf<material_slot>("material_slot", "null");
  ok = library->RegisterClassOf<material_slot_float>("material_slot_float", "material_slot") && ok;
  ok = library->RegisterClassOf<material_slot_color>("material_slot_color", "material_slot") && ok;
  return ok;
}
