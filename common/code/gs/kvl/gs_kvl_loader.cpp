// The compiled-library description and the "kvlbin" loader.
#include "gs/kvl/gs_kvl_loader.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_name_hash.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_error.h"

namespace {

struct CLASS_MAKER {
  dsSTRING name;
  int32_t id;
  gsKVL_DESC_MAKER make;
};
dsARRAY<CLASS_MAKER> &Makers() {
  static dsARRAY<CLASS_MAKER> makers;
  return makers;
}
const CLASS_MAKER *MakerById(int32_t id) {
  for (const CLASS_MAKER &m : Makers())
    if (m.id == id) return &m;
  return nullptr;
}
const CLASS_MAKER *MakerByName(const char *name) {
  for (const CLASS_MAKER &m : Makers())
    if (std::strcmp(m.name.CStr(), name) == 0) return &m;
  return nullptr;
}

void WriteString(apSTREAM &s, const dsSTRING &text) { resDescField::WriteString(text, s); }
bool ReadString(apSTREAM &s, dsSTRING &text) { return resDescField::ReadString(text, s); }

// A class entry's text forms carry its type name under "__type".
apREF_PTR<dsDESC> MakeEntry(const char *typeName) {
  apREF_PTR<dsDESC> out;
  const CLASS_MAKER *maker = typeName ? MakerByName(typeName) : nullptr;
  if (!maker) return out;
  dsDESC *made = maker->make();
  out = made;
  made->Release();  // out holds the only reference
  return out;
}

}  // namespace

void gsKvlKvoLibRegisterClass(const char *typeName, gsKVL_DESC_MAKER maker) {
  if (!typeName || !maker || MakerByName(typeName)) return;
  Makers().Add(CLASS_MAKER{dsSTRING(typeName), int32_t(kvlNameHash(typeName)), maker});
}

void gsKvlKvoLibClearClasses() { Makers().Clear(); }

int32_t gsKvlKvoLibClassId(const dsDESC &desc) { return int32_t(kvlNameHash(desc.GetTypeName())); }

bool res_desc_kvo_lib::IsKindOf(const char *name) const {
  return std::strcmp(name, "res_desc_kvo_lib") == 0 || resDESC::IsKindOf(name);
}

void res_desc_kvo_lib::WriteBin(apSTREAM &s) const {
  apStreamWrite(LayoutTag, &s);
  resDESC::WriteBin(s);
  WriteString(s, data);
  apStreamWrite(int32_t(classes.Length()), &s);
  for (const apREF_PTR<dsDESC> &entry : classes) {
    const int32_t id = entry ? gsKvlKvoLibClassId(*entry) : -1;
    apStreamWrite(id, &s);
    if (entry) entry->WriteBin(s);
  }
  apStreamWrite(int32_t(subResources.Length()), &s);
  for (const dsSTRING &name : subResources) WriteString(s, name);
}

bool res_desc_kvo_lib::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != LayoutTag) return false;
  return ReadBinNoTag(s);
}

bool res_desc_kvo_lib::ReadBinNoTag(apSTREAM &s) {
  if (!resDESC::ReadBin(s)) return false;
  dsSTRING readData;
  if (!ReadString(s, readData)) return false;
  int32_t count = -1;
  apStreamRead(count, &s);
  // A count the stream cannot hold is damage, not a reason to allocate.
  if (s.HasError() || count < 0 || count > s.GetSize()) return false;
  dsARRAY<apREF_PTR<dsDESC>> readClasses;
  readClasses.Resize(count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    apStreamRead(id, &s);
    if (s.HasError()) return false;
    if (id == -1) continue;
    const CLASS_MAKER *maker = MakerById(id);
    if (!maker) return false;
    apREF_PTR<dsDESC> entry = MakeEntry(maker->name.CStr());
    if (!entry->ReadBin(s)) return false;
    readClasses[i] = entry;
  }
  apStreamRead(count, &s);
  if (s.HasError() || count < 0 || count > s.GetSize()) return false;
  dsARRAY<dsSTRING> readNames;
  readNames.Resize(count);
  for (int32_t i = 0; i < count; ++i)
    if (!ReadString(s, readNames[i])) return false;
  data = readData;
  classes = readClasses;
  subResources = readNames;
  return true;
}

void res_desc_kvo_lib::LoadPs(const psSECTION &section) {
  resDESC::LoadPs(section);
  if (section.IsNull()) return;
  psReadStringField(data, section.Find("data"));
  psARRAY entries;
  if (section.Find("classes").GetArray(entries)) {
    classes.Clear();
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
      psSECTION entrySection;
      apREF_PTR<dsDESC> entry;
      if (entries.GetAt(i).GetSection(entrySection)) {
        dsSTRING typeName;
        psReadStringField(typeName, entrySection.Find("__type"));
        entry = MakeEntry(typeName.CStr());
        if (entry) entry->LoadPs(entrySection);
      }
      classes.Add(entry);
    }
  }
  psARRAY names;
  if (section.Find("subResources").GetArray(names)) {
    subResources.Clear();
    for (int32_t i = 0; i < names.GetCount(); ++i) {
      dsSTRING name;
      psReadStringField(name, names.GetAt(i));
      subResources.Add(name);
    }
  }
}

void res_desc_kvo_lib::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue("data", psMakeStringValue(data));
  psARRAY entries;
  entries.Create();
  for (const apREF_PTR<dsDESC> &entry : classes) {
    psSECTION entrySection;
    if (entry) entry->SavePs(entrySection);
    if (entrySection.IsNull()) entrySection.Create();
    if (entry) entrySection.SetKeyValue("__type", psMakeStringValue(entry->GetTypeName()));
    entries.Append(psVALUE::FromSection(entrySection));
  }
  own.SetKeyValue("classes", psVALUE::FromArray(entries));
  psARRAY names;
  names.Create();
  for (const dsSTRING &name : subResources) names.Append(psMakeStringValue(name));
  own.SetKeyValue("subResources", psVALUE::FromArray(names));
  out = own;
}

void res_desc_kvo_lib::LoadJson(const dsJSON &value) {
  if (value.IsNull() || value.GetKind() == dsJSON_NULL) return;
  const dsJSON text = value.Get("data");
  if (!text.IsNull() && text.GetKind() != dsJSON_NULL) resDescField::JsonString(text, data);
  const dsJSON entries = value.Get("classes");
  if (!entries.IsNull() && entries.GetKind() == dsJSON_ARRAY) {
    classes.Clear();
    for (int32_t i = 0; i < entries.Size(); ++i) {
      const dsJSON e = entries.At(i);
      apREF_PTR<dsDESC> entry;
      if (!e.IsNull() && e.GetKind() == dsJSON_OBJECT) {
        entry = MakeEntry(e.Get("__type").GetString().CStr());
        if (entry) entry->LoadJson(e);
      }
      classes.Add(entry);
    }
  }
  const dsJSON names = value.Get("subResources");
  if (!names.IsNull() && names.GetKind() == dsJSON_ARRAY) {
    subResources.Clear();
    for (int32_t i = 0; i < names.Size(); ++i) subResources.Add(names.At(i).GetString());
  }
}

void res_desc_kvo_lib::SaveJson(dsJSON &value) const {
  if (value.IsNull() || value.GetKind() != dsJSON_OBJECT) value = dsJSON::MakeObject();
  value.Set("data", dsJSON::MakeString(data.CStr()));
  dsJSON entries = dsJSON::MakeArray();
  for (const apREF_PTR<dsDESC> &entry : classes) {
    dsJSON e = dsJSON::MakeNull();
    if (entry) {
      e = dsJSON::MakeObject();
      entry->SaveJson(e);
      e.Set("__type", dsJSON::MakeString(entry->GetTypeName()));
    }
    entries.Append(e);
  }
  value.Set("classes", entries);
  dsJSON names = dsJSON::MakeArray();
  for (const dsSTRING &name : subResources) names.Append(dsJSON::MakeString(name.CStr()));
  value.Set("subResources", names);
}

int32_t gsKVL_KVLBIN_LOADER::Fail(const char *reason) {
  const kvlERROR &pending = kvlGetNativeError();
  const char *text = pending.code ? pending.message.CStr() : reason;
  apLOG(apLOG_LEVEL_ERROR, "res/loading/kvl", "%s", text);
  failed = true;
  lastErrorMessage = text;
  return 1;
}

int32_t gsKVL_KVLBIN_LOADER::Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) {
  kvlClearNativeError();
  if (!modules || !stream) return Fail("kvlbin: no module loader or no stream");
  dsARRAY<uint8_t> buffer;
  if (!apStreamReadAllBytes(stream, buffer)) return Fail("kvlbin: the stream could not be read");
  const dsSTRING &name = context.tag;
  if (modules->IsModuleKnown(name.CStr()) ||
      !modules->AddModuleBuffer(name, buffer.Begin(), buffer.Length())) {
    const dsSTRING reason = dsSTRING::Format("kvlbin: module '%s' is already loaded or queued", name.CStr());
    kvlSetNativeError(kvlERROR_RUNTIME, reason.CStr());
    return Fail(reason.CStr());
  }
  if (!modules->RunImportQueue() || !modules->CompileBatch()) {
    if (!kvlGetNativeError().code) {
      const dsSTRING reason = dsSTRING::Format("kvlbin: module '%s' failed to load", name.CStr());
      kvlSetNativeError(kvlERROR_RUNTIME, reason.CStr());
    }
    return Fail("");
  }
  return 0;
}
