// res_desc_cls in its three forms, in the shape every generated description
// follows: parent level first, own keys in declaration order.
#include "engine/resources/desc/generated/res_desc_cls.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/core/res_manager_registry.h"

using namespace resDescField;

resDESC_RECORD_KIND(res_desc_cls, resDESC)

bool res_desc_cls::ReadBinFields(apSTREAM &s) {
  return ReadRef(data, s) && ReadManager(family, s) && ReadString(brand, s) && ReadBool(isNative, s) &&
         ReadRefArray(subResources, s);
}

void res_desc_cls::WriteBinFields(apSTREAM &s) const {
  WriteRef(data, s);
  WriteManager(family, s);
  WriteString(brand, s);
  WriteBool(isNative, s);
  WriteRefArray(subResources, s);
}

bool res_desc_cls::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  // Read into a copy: a damaged record leaves the description as it was.
  res_desc_cls read(*this);
  if (!read.ReadBinFields(s)) return false;
  *this = read;
  return true;
}

void res_desc_cls::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
}

void res_desc_cls::LoadPs(const psSECTION &section) {
  resDESC::LoadPs(section);
  if (section.IsNull()) return;
  // "data" and "family" have no property-sheet form.
  psReadStringField(brand, section.Find("brand"));
  psReadBoolField(isNative, section.Find("isNative"));
  PsRefArray(section, "subResources", subResources);
}

void res_desc_cls::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("data", psMakeEmptyValue());
  own.SetKeyValue("family", psMakeEmptyValue());
  own.SetKeyValue("brand", psMakeStringValue(brand));
  own.SetKeyValue("isNative", psMakeBoolValue(isNative));
  psARRAY refs;
  refs.Create();
  for (int32_t i = 0; i < subResources.Length(); ++i) refs.Append(psMakeEmptyValue());
  own.SetKeyValue("subResources", psVALUE::FromArray(refs));
  psSECTION parent;
  resDESC::SavePs(parent);
  if (!parent.IsNull()) own.Merge(parent, 1);
  out = own;
}

void res_desc_cls::LoadJsonFields(const dsJSON &v) {
  JsonRef(v.Get("data"), data);
  JsonManager(v.Get("family"), family);
  JsonString(v.Get("brand"), brand);
  JsonBool(v.Get("isNative"), isNative);
  JsonRefArray(v.Get("subResources"), subResources);
}

void res_desc_cls::LoadJson(const dsJSON &v) {
  if (v.IsNull() || v.GetKind() == dsJSON_NULL) return;
  LoadJsonFields(v);
}

void res_desc_cls::SaveJsonFields(dsJSON &v) const {
  dsDescWriteTypeTag(this, v);
  v.Set("data", dsJSON::MakeString(data.name.CStr()));
  v.Set("family", dsJSON::MakeString(family ? family->GetExtension().CStr() : ""));
  v.Set("brand", dsJSON::MakeString(brand.CStr()));
  v.Set("isNative", dsJSON::MakeBool(isNative));
  dsJSON refs = dsJSON::MakeArray();
  for (const resDESC_REF &r : subResources) refs.Append(dsJSON::MakeString(r.name.CStr()));
  v.Set("subResources", refs);
}

void res_desc_cls::SaveJson(dsJSON &v) const {
  if (v.IsNull() || v.GetKind() == dsJSON_NULL) v = dsJSON::MakeObject();
  SaveJsonFields(v);
}

void res_desc_cls::ForEachSubResource(REF_VISITOR visit, void *context) {
  for (resDESC_REF &r : subResources) visit(r, context);
}

void res_desc_cls::VisitRefs(REF_VISITOR visit, void *context) { visit(data, context); }

void res_desc_cls::VisitRefArrays(REF_VISITOR visit, void *context) {
  for (resDESC_REF &r : subResources) visit(r, context);
}
