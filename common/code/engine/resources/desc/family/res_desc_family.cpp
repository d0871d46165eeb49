// The resource description family and the grass preset in their three forms,
// following the generated pattern: parent level first, own keys in
// declaration order, the type tag first in the binary form.
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/family/res_desc_scene.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/table/res_desc_table.h"
#include "common/ap/log/ap_log.h"

using namespace resDescField;

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

bool ReadTag(apSTREAM &s, uint32_t tag) {
  uint32_t word = 0xFFFFFFFFu;
  apStreamRead(word, &s);
  return !s.HasError() && word == tag;
}

psVALUE EmptyRefArray(int32_t n) {
  psARRAY refs;
  refs.Create();
  for (int32_t i = 0; i < n; ++i) refs.Append(psMakeEmptyValue());
  return psVALUE::FromArray(refs);
}

dsJSON NameArray(const dsARRAY<resDESC_REF> &refs) {
  dsJSON a = dsJSON::MakeArray();
  for (const resDESC_REF &r : refs) a.Append(dsJSON::MakeString(r.name.CStr()));
  return a;
}

void MergeParent(psSECTION &own, const resDESC &self) {
  psSECTION parent;
  self.resDESC::SavePs(parent);
  if (!parent.IsNull()) own.Merge(parent, 1);
}

dsJSON &ObjectOf(dsJSON &v) {
  if (Absent(v)) v = dsJSON::MakeObject();
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// res_desc_tpl
// ---------------------------------------------------------------------------

resDESC_RECORD_KIND(res_desc_tpl, resDESC)
void res_desc_tpl::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteRef(tplData, s);
  WriteRef(dscData, s);
}
bool res_desc_tpl::ReadBin(apSTREAM &s) {
  if (!ReadTag(s, TypeTag)) return false;
  resDESC_REF t = tplData, d = dscData;
  if (!ReadRef(t, s) || !ReadRef(d, s)) return false;
  tplData = t;
  dscData = d;
  return true;
}
void res_desc_tpl::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("tplData", psMakeEmptyValue());
  own.SetKeyValue("dscData", psMakeEmptyValue());
  out = own;
}
void res_desc_tpl::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  JsonRef(v.Get("tplData"), tplData);
  JsonRef(v.Get("dscData"), dscData);
}
void res_desc_tpl::SaveJson(dsJSON &v) const {
  dsJSON &o = ObjectOf(v);
  dsDescWriteTypeTag(this, o);
  o.Set("tplData", dsJSON::MakeString(tplData.name.CStr()));
  o.Set("dscData", dsJSON::MakeString(dscData.name.CStr()));
}
void res_desc_tpl::VisitRefs(REF_VISITOR visit, void *c) {
  visit(tplData, c);
  visit(dscData, c);
}

// ---------------------------------------------------------------------------
// res_desc_scene_depends
// ---------------------------------------------------------------------------

resDESC_RECORD_KIND(res_desc_scene_depends, resDESC)
void res_desc_scene_depends::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteRefArray(subresourceList, s);
  for (const resDESC_REF *r : {&cdList, &classList, &kvlBlob, &kvlData, &kvlVars}) WriteRef(*r, s);
}
bool res_desc_scene_depends::ReadBin(apSTREAM &s) {
  if (!ReadTag(s, TypeTag)) return false;
  res_desc_scene_depends read;
  read = *this;
  if (!ReadRefArray(read.subresourceList, s)) return false;
  for (resDESC_REF *r : {&read.cdList, &read.classList, &read.kvlBlob, &read.kvlData, &read.kvlVars}) {
    if (!ReadRef(*r, s)) return false;
  }
  *this = read;
  return true;
}
void res_desc_scene_depends::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  PsRefArray(section, "subresourceList", subresourceList);  // the count only: names have no ps form
}
void res_desc_scene_depends::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("subresourceList", EmptyRefArray(subresourceList.Length()));
  for (const char *k : {"cdList", "classList", "kvlBlob", "kvlData", "kvlVars"}) own.SetKeyValue(k, psMakeEmptyValue());
  out = own;
}
void res_desc_scene_depends::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  JsonRefArray(v.Get("subresourceList"), subresourceList);
  JsonRef(v.Get("cdList"), cdList);
  JsonRef(v.Get("classList"), classList);
  JsonRef(v.Get("kvlBlob"), kvlBlob);
  JsonRef(v.Get("kvlData"), kvlData);
  JsonRef(v.Get("kvlVars"), kvlVars);
}
void res_desc_scene_depends::SaveJson(dsJSON &v) const {
  dsJSON &o = ObjectOf(v);
  dsDescWriteTypeTag(this, o);
  o.Set("subresourceList", NameArray(subresourceList));
  o.Set("cdList", dsJSON::MakeString(cdList.name.CStr()));
  o.Set("classList", dsJSON::MakeString(classList.name.CStr()));
  o.Set("kvlBlob", dsJSON::MakeString(kvlBlob.name.CStr()));
  o.Set("kvlData", dsJSON::MakeString(kvlData.name.CStr()));
  o.Set("kvlVars", dsJSON::MakeString(kvlVars.name.CStr()));
}
void res_desc_scene_depends::ForEachSubResource(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subresourceList) visit(r, c);
}
void res_desc_scene_depends::VisitRefs(REF_VISITOR visit, void *c) {
  for (resDESC_REF *r : {&cdList, &classList, &kvlBlob, &kvlData, &kvlVars}) visit(*r, c);
}
void res_desc_scene_depends::VisitRefArrays(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subresourceList) visit(r, c);
}

// ---------------------------------------------------------------------------
// res_desc_kvl
// ---------------------------------------------------------------------------

resDESC_RECORD_KIND(res_desc_kvl, resDESC)
void res_desc_kvl::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteRef(data, s);
  WriteString(moduleName, s);
  WriteRefArray(subResources, s);
}
bool res_desc_kvl::ReadBin(apSTREAM &s) {
  if (!ReadTag(s, TypeTag)) return false;
  res_desc_kvl read;
  read = *this;
  if (!ReadRef(read.data, s) || !ReadString(read.moduleName, s) || !ReadRefArray(read.subResources, s)) return false;
  *this = read;
  return true;
}
void res_desc_kvl::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  psReadStringField(moduleName, section.Find("moduleName"));
  PsRefArray(section, "subResources", subResources);
}
void res_desc_kvl::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("data", psMakeEmptyValue());
  own.SetKeyValue("moduleName", psMakeStringValue(moduleName));
  own.SetKeyValue("subResources", EmptyRefArray(subResources.Length()));
  MergeParent(own, *this);
  out = own;
}
void res_desc_kvl::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  JsonRef(v.Get("data"), data);
  JsonString(v.Get("moduleName"), moduleName);
  JsonRefArray(v.Get("subResources"), subResources);
}
void res_desc_kvl::SaveJson(dsJSON &v) const {
  dsJSON &o = ObjectOf(v);
  dsDescWriteTypeTag(this, o);
  o.Set("data", dsJSON::MakeString(data.name.CStr()));
  o.Set("moduleName", dsJSON::MakeString(moduleName.CStr()));
  o.Set("subResources", NameArray(subResources));
}
void res_desc_kvl::ForEachSubResource(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subResources) visit(r, c);
}
void res_desc_kvl::VisitRefArrays(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subResources) visit(r, c);
}

// ---------------------------------------------------------------------------
// res_desc_kvo
// ---------------------------------------------------------------------------

resDESC_RECORD_KIND(res_desc_kvo, resDESC)
void res_desc_kvo::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteRef(data, s);
  WriteString(brand, s);
  WriteString(name, s);
  WriteRefArray(subResources, s);
}
bool res_desc_kvo::ReadBin(apSTREAM &s) {
  if (!ReadTag(s, TypeTag)) return false;
  res_desc_kvo read;
  read = *this;
  if (!ReadRef(read.data, s) || !ReadString(read.brand, s) || !ReadString(read.name, s) ||
      !ReadRefArray(read.subResources, s))
    return false;
  *this = read;
  return true;
}
void res_desc_kvo::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  psReadStringField(brand, section.Find("brand"));
  psReadStringField(name, section.Find("name"));
  PsRefArray(section, "subResources", subResources);
}
void res_desc_kvo::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("data", psMakeEmptyValue());
  own.SetKeyValue("brand", psMakeStringValue(brand));
  own.SetKeyValue("name", psMakeStringValue(name));
  own.SetKeyValue("subResources", EmptyRefArray(subResources.Length()));
  out = own;
}
void res_desc_kvo::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  JsonRef(v.Get("data"), data);
  JsonString(v.Get("brand"), brand);
  JsonString(v.Get("name"), name);
  JsonRefArray(v.Get("subResources"), subResources);
}
void res_desc_kvo::SaveJson(dsJSON &v) const {
  dsJSON &o = ObjectOf(v);
  dsDescWriteTypeTag(this, o);
  o.Set("data", dsJSON::MakeString(data.name.CStr()));
  o.Set("brand", dsJSON::MakeString(brand.CStr()));
  o.Set("name", dsJSON::MakeString(name.CStr()));
  o.Set("subResources", NameArray(subResources));
}
void res_desc_kvo::ForEachSubResource(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subResources) visit(r, c);
}
void res_desc_kvo::VisitRefArrays(REF_VISITOR visit, void *c) {
  for (resDESC_REF &r : subResources) visit(r, c);
}

// ---------------------------------------------------------------------------
// res_desc_cls_kvl
// ---------------------------------------------------------------------------

resDESC_RECORD_KIND(res_desc_cls_kvl, res_desc_cls)
void res_desc_cls_kvl::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteBinFields(s);
  WriteRef(kvl, s);
  dsWriteStrIdText(className, s);
}
bool res_desc_cls_kvl::ReadBin(apSTREAM &s) {
  if (!ReadTag(s, TypeTag)) return false;
  res_desc_cls_kvl read;
  read = *this;
  if (!read.ReadBinFields(s) || !ReadRef(read.kvl, s) || !dsReadStrIdText(read.className, s)) return false;
  *this = read;
  return true;
}
void res_desc_cls_kvl::LoadPs(const psSECTION &section) {
  res_desc_cls::LoadPs(section);
  if (section.IsNull()) return;
  psReadStrIdField(className, section.Find("className"));
}
void res_desc_cls_kvl::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("kvl", psMakeEmptyValue());
  own.SetKeyValue("className", psMakeStringValue(className.CStr()));
  psSECTION parent;
  res_desc_cls::SavePs(parent);
  if (!parent.IsNull()) own.Merge(parent, 1);
  out = own;
}
void res_desc_cls_kvl::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  LoadJsonFields(v);
  JsonRef(v.Get("kvl"), kvl);
  dsJSON c = v.Get("className");
  if (!Absent(c)) className = dsStrIdFromCStr(c.GetString().CStr());
}
void res_desc_cls_kvl::SaveJson(dsJSON &v) const {
  dsJSON &o = ObjectOf(v);
  SaveJsonFields(o);
  o.Set("kvl", dsJSON::MakeString(kvl.name.CStr()));
  o.Set("className", dsJSON::MakeString(className.CStr()));
}
void res_desc_cls_kvl::ForEachSubResource(REF_VISITOR visit, void *c) {
  res_desc_cls::ForEachSubResource(visit, c);
  visit(kvl, c);
}
void res_desc_cls_kvl::VisitRefArrays(REF_VISITOR visit, void *c) {
  res_desc_cls::VisitRefArrays(visit, c);
  visit(kvl, c);
}

// ---------------------------------------------------------------------------
// Libraries and registration
// ---------------------------------------------------------------------------

namespace {

dsDESC_FACTORY g_grsFactory = nullptr;
dsDESC_COPY g_grsCopy = nullptr;

// The library of an extension, made on first use and again after the manager
// registry destroyed it.
resDESC_LIBRARY *LibraryOf(const char *name, const char *extension) {
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), extension);
  if (item) return static_cast<resDESC_LIBRARY *>(item);
  return new resDESC_LIBRARY(name, extension, false, false);
}

struct CLASS_FUNCTIONS {
  const char *name;
  const char *parent;
  dsDESC_FACTORY factory;
  dsDESC_COPY copy;
};

// The types this family makes, with their parents. "res_desc_kvo_lib" is
// the script module's record: it is not made here.
const CLASS_FUNCTIONS kResourceClasses[] = {
    {"res_desc", "null", dsDescFactoryOf<resDESC>, dsDescCopyOf<resDESC>},
    {"res_desc_cls", "res_desc", dsDescFactoryOf<res_desc_cls>, dsDescCopyOf<res_desc_cls>},
    {"res_desc_cls_kvl", "res_desc_cls", dsDescFactoryOf<res_desc_cls_kvl>, dsDescCopyOf<res_desc_cls_kvl>},
    {"res_desc_kvl", "res_desc", dsDescFactoryOf<res_desc_kvl>, dsDescCopyOf<res_desc_kvl>},
    {"res_desc_kvo", "res_desc", dsDescFactoryOf<res_desc_kvo>, dsDescCopyOf<res_desc_kvo>},
    {"res_desc_scene_depends", "res_desc", dsDescFactoryOf<res_desc_scene_depends>,
     dsDescCopyOf<res_desc_scene_depends>},
    {"res_desc_tpl", "res_desc", dsDescFactoryOf<res_desc_tpl>, dsDescCopyOf<res_desc_tpl>},
    {"res_desc_scene", "res_desc", dsDescFactoryOf<res_desc_scene>, dsDescCopyOf<res_desc_scene>},
    {"res_desc_scene_inherit", "res_desc_scene", dsDescFactoryOf<res_desc_scene_inherit>,
     dsDescCopyOf<res_desc_scene_inherit>},
};

const CLASS_FUNCTIONS *FunctionsOf(const char *typeName) {
  for (const CLASS_FUNCTIONS &c : kResourceClasses) {
    if (std::strcmp(c.name, typeName) == 0) return &c;
  }
  return nullptr;
}

}  // namespace

resDESC_LIBRARY *resGetResourceDescLibrary() { return LibraryOf("resource", ".resource"); }
resDESC_LIBRARY *grsGetPresetDescLibrary() { return LibraryOf("grs_preset_base", ".grsp"); }

void grsSetPresetClassFunctions(dsDESC_FACTORY factory, dsDESC_COPY copy) {
  g_grsFactory = factory;
  g_grsCopy = copy;
}

bool resRegisterDescClass(resDESC_LIBRARY *library, const char *typeName, const char *parentName) {
  if (!library) return false;
  if (std::strcmp(typeName, "grs_preset_base") == 0) {
    if (!g_grsFactory) {
      apLOG(apLOG_LEVEL_ERROR, "game/desc", "Description class '%s' has no factory yet", typeName);
      return false;
    }
    return library->RegisterClass(typeName, parentName, g_grsFactory, g_grsCopy);
  }
  const CLASS_FUNCTIONS *c = FunctionsOf(typeName);
  if (!c) {
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "Description class '%s' is not made by the resource family", typeName);
    return false;
  }
  return library->RegisterClass(typeName, parentName, c->factory, c->copy);
}

void resEnsureDescClass(const char *typeName) {
  resDESC_LIBRARY *library = resGetResourceDescLibrary();
  if (library->FindBrand(typeName)) return;
  if (library->ResolveRegistered(typeName, false)) return;
  const CLASS_FUNCTIONS *c = FunctionsOf(typeName);
  if (!c) return;
  resRegisterDescClass(library, typeName, c->parent);
  library->ResolveRegistered(typeName, false);
}
