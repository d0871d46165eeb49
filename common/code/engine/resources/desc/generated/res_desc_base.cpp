// resDESC and the field forms of generated descriptions.
#include "engine/resources/desc/generated/res_desc_base.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/core/res_manager_registry.h"

bool resDESC::IsKindOf(const char *name) const { return std::strcmp(name, "res_desc") == 0; }

bool resDESC::ReadBin(apSTREAM &stream) {
  uint32_t tag = 0;
  apStreamRead(tag, &stream);
  return !stream.HasError() && tag == TypeTag;
}

void resDESC::WriteBin(apSTREAM &stream) const { apStreamWrite(TypeTag, &stream); }

const dsCLASS_ID &resDESC::GetClassId() const {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &dsRootClassId(), dsGetClassIdRegistry());
}

namespace resDescField {

namespace {
bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }
}  // namespace

void WriteString(const dsSTRING &v, apSTREAM &s) { v.Write(s); }
bool ReadString(dsSTRING &v, apSTREAM &s) { return v.Read(s); }

void WriteBool(bool v, apSTREAM &s) { apStreamWrite(static_cast<uint8_t>(v ? 1 : 0), &s); }
bool ReadBool(bool &v, apSTREAM &s) {
  uint8_t b = 0;
  apStreamRead(b, &s);
  if (s.HasError()) return false;
  v = b != 0;
  return true;
}

void WriteRef(const resDESC_REF &v, apSTREAM &s) { v.name.Write(s); }
bool ReadRef(resDESC_REF &v, apSTREAM &s) { return v.name.Read(s); }

void WriteRefArray(const dsARRAY<resDESC_REF> &v, apSTREAM &s) {
  apStreamWrite(static_cast<uint32_t>(v.Length()), &s);
  for (const resDESC_REF &r : v) r.name.Write(s);
}

bool ReadRefArray(dsARRAY<resDESC_REF> &v, apSTREAM &s) {
  uint32_t n = 0;
  apStreamRead(n, &s);
  // Every name takes at least its length word.
  if (s.HasError() || static_cast<int64_t>(n) * 4 > s.GetSize() - s.GetPosition()) {
    s.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  v.Resize(static_cast<int32_t>(n));
  for (resDESC_REF &r : v)
    if (!r.name.Read(s)) return false;
  return true;
}

void WriteManager(const dsNAMED_ITEM *v, apSTREAM &s) { (v ? v->GetExtension() : dsSTRING()).Write(s); }

bool ReadManager(dsNAMED_ITEM *&v, apSTREAM &s) {
  dsSTRING extension;
  if (!extension.Read(s)) return false;
  v = extension.IsEmpty() ? nullptr : resFindManagerByExtension(resGetManagerRegistry(), extension.CStr());
  return true;
}

void JsonString(const dsJSON &j, dsSTRING &v) {
  if (Absent(j)) return;
  if (j.GetKind() == dsJSON_STRING)
    j.GetString(v);
  else
    dsJSON::Dump(j, v, false, 0);
}

void JsonBool(const dsJSON &j, bool &v) {
  if (Absent(j)) return;
  if (j.GetKind() == dsJSON_BOOL)
    v = j.GetBool();
  else
    v = j.GetKind() == dsJSON_INT && j.GetInt() != 0;
}

void JsonRef(const dsJSON &j, resDESC_REF &v) {
  if (Absent(j)) return;
  j.GetString(v.name);
}

void JsonRefArray(const dsJSON &j, dsARRAY<resDESC_REF> &v) {
  if (Absent(j) || j.GetKind() != dsJSON_ARRAY) return;
  v.Resize(j.Size());
  for (int32_t i = 0; i < j.Size(); ++i) {
    dsJSON e = j.At(i);
    if (!Absent(e)) e.GetString(v[i].name);
  }
}

void JsonManager(const dsJSON &j, dsNAMED_ITEM *&v) {
  v = Absent(j) ? nullptr : resFindManagerByExtension(resGetManagerRegistry(), j.GetString().CStr());
}

void PsRefArray(const psSECTION &section, const char *key, dsARRAY<resDESC_REF> &v) {
  psVALUE value = section.Find(key);
  psARRAY array;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    v.Resize(array.GetCount());
    return;
  }
  psSECTION sub;
  if (value.GetSection(sub))
    for (int32_t i = 0; i < sub.GetCount(); ++i) v.Add(resDESC_REF());
}

}  // namespace resDescField
