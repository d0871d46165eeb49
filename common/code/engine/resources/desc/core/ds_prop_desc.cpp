// Class and brand records: binding, resolving, rebasing and instances.
#include "engine/resources/desc/core/ds_prop_desc.h"

#include "common/ap/ps/ps_section.h"

dsPROP_DESC::dsPROP_DESC(const char *recordName)
    : name(recordName), nameHash(dsDescNameHash(name.CStr(), name.Length())) {}

void dsPROP_DESC::TakeFactories(const dsPROP_DESC *source) {
  copy = source->copy;
  factory = source->factory;
}

void dsPROP_DESC_RT::TakeFactories(const dsPROP_DESC *source) {
  dsPROP_DESC::TakeFactories(source);
  if (auto *rt = dynamic_cast<const dsPROP_DESC_RT *>(source)) runtimeFactory = rt->runtimeFactory;
}

void dsPROP_DESC::Inherit(dsPROP_DESC *source) {
  TakeFactories(source);
  parent = source;
  parentName = source->name;
  Resolve();
}

void dsPROP_DESC::Resolve() {
  dsDESC *parentDefault = parent ? parent->GetDefault() : nullptr;
  if (lazyDefault == 0) {
    dsDESC *data = defaultInstance.Get();
    if (!data) return;
    if (parentDefault && parentDefault->GetClassRecord() && parentDefault->GetClassRecord()->copy)
      parentDefault->GetClassRecord()->copy(data, parentDefault);
    data->SetClassRecord(this);
    return;
  }
  if (defaultInstance || !factory) return;
  defaultInstance = CreateInstance(parentDefault);
}

void dsPROP_DESC::Rebase(dsPROP_DESC *classRecord) {
  loading = 1;
  TakeFactories(classRecord);
  parent = classRecord->parent;
  parentName = classRecord->parentName;
  defaultInstance.Reset();
  if (factory) defaultInstance = apREF_PTR<dsDESC>::Adopt(factory());
}

void dsPROP_DESC::Adopt(dsPROP_DESC *other) {
  defaultInstance = other->defaultInstance;
  if (defaultInstance) defaultInstance->SetClassRecord(this);
  parent = other->parent;
  parentName = parent ? parent->name : dsSTRING();
}

void dsPROP_DESC::Bind(dsPROP_DESC *newParent) {
  if (newParent) parent = newParent;
  Resolve();
  resolved = 1;
}

void dsPROP_DESC::BindAndLoad(dsPROP_DESC *newParent, const psSECTION *section, const dsJSON &json) {
  Bind(newParent);
  LoadDefault(section, json);
}

void dsPROP_DESC::LoadDefault(const psSECTION *section, const dsJSON &json) {
  dsDESC *data = defaultInstance.Get();
  if (!data) return;
  if (!json.IsNull() && json.GetKind() != dsJSON_NULL)
    data->LoadJson(json);
  else if (section && !section->IsNull())
    data->LoadPs(*section);
}

apREF_PTR<dsDESC> dsPROP_DESC::CreateInstance(const dsDESC *templateDesc) const {
  if (!factory) return apREF_PTR<dsDESC>();
  apREF_PTR<dsDESC> object = apREF_PTR<dsDESC>::Adopt(factory());
  if (templateDesc) {
    const dsPROP_DESC *own = templateDesc->GetClassRecord();
    dsDESC_COPY copyTemplate = own && own->copy ? own->copy : copy;
    if (copyTemplate) copyTemplate(object.Get(), templateDesc);
  } else if (defaultInstance && copy) {
    copy(object.Get(), defaultInstance.Get());
  }
  object->SetClassRecord(const_cast<dsPROP_DESC *>(this));
  return object;
}

bool dsPROP_DESC::HasAncestorNamed(const char *ancestorName) const {
  for (const dsPROP_DESC *r = this; r; r = r->parent)
    if (r->name == ancestorName) return true;
  return false;
}

bool dsPROP_DESC::IsDerivedFrom(const dsPROP_DESC *record) const {
  for (const dsPROP_DESC *r = this; r; r = r->parent)
    if (r == record) return true;
  return false;
}

apREF_PTR<dsDESC> dsDescCreateFromPs(const dsPROP_DESC *record, const psSECTION &section, const dsDESC *templateDesc) {
  apREF_PTR<dsDESC> object = record->CreateInstance(templateDesc);
  if (object) object->LoadPs(section);
  return object;
}

apREF_PTR<dsDESC> dsDescCreateFromJson(const dsPROP_DESC *record, const dsJSON &json, const dsDESC *templateDesc) {
  apREF_PTR<dsDESC> object = record->CreateInstance(templateDesc);
  if (object) object->LoadJson(json);
  return object;
}

void dsDescWriteTypeTag(const dsDESC *desc, dsJSON &object) {
  const dsPROP_DESC *record = desc->GetClassRecord();
  object.Set("__type", dsJSON::MakeString(record ? record->name.CStr() : desc->GetTypeName()));
}
