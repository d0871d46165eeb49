// The scene descriptions in their three forms. The binary form is the type
// tag, the two lists (count, then each text) and the nine texts; the reader
// takes back exactly what the writer puts down, and the inheriting scene
// shares the form and the tag so that either reads the other's bytes.
#include "engine/resources/desc/family/res_desc_scene.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/core/ds_prop_desc.h"

using namespace resDescField;

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

constexpr const char *kListKeys[2] = {"actorClsResList", "tplResList"};

// Each list entry is one string; a value of another kind fails the field.
bool PsList(const psVALUE &value, dsARRAY<resSCENE_DESC_TEXT> &out) {
  if (value.IsEmpty()) return true;
  psARRAY a;
  if (!value.GetArray(a)) return false;
  dsARRAY<resSCENE_DESC_TEXT> read;
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    resSCENE_DESC_TEXT t;
    if (!a.GetAt(i).GetString(t.text)) return false;
    read.Add(t);
  }
  out = read;
  return true;
}

bool JsonList(const dsJSON &value, dsARRAY<resSCENE_DESC_TEXT> &out) {
  if (Absent(value)) return true;
  if (value.GetKind() != dsJSON_ARRAY) return false;
  dsARRAY<resSCENE_DESC_TEXT> read;
  for (int32_t i = 0; i < value.Size(); ++i) {
    dsJSON e = value.At(i);
    if (e.GetKind() != dsJSON_STRING) return false;
    resSCENE_DESC_TEXT t;
    e.GetString(t.text);
    read.Add(t);
  }
  out = read;
  return true;
}

bool JsonText(const dsJSON &value, resSCENE_DESC_TEXT &out) {
  if (Absent(value)) return true;
  if (value.GetKind() != dsJSON_STRING) return false;
  value.GetString(out.text);
  return true;
}

void WriteList(const dsARRAY<resSCENE_DESC_TEXT> &list, apSTREAM &s) {
  apStreamWrite(static_cast<int32_t>(list.Length()), &s);
  for (const resSCENE_DESC_TEXT &t : list) WriteString(t.text, s);
}

// A count the bytes left cannot hold (each text takes at least its 4-byte
// length) is refused before anything is sized by it.
bool ReadList(dsARRAY<resSCENE_DESC_TEXT> &list, apSTREAM &s) {
  int32_t count = -1;
  apStreamRead(count, &s);
  if (s.HasError() || count < 0 || count > (s.GetSize() - s.GetPosition()) / 4) return false;
  dsARRAY<resSCENE_DESC_TEXT> read;
  read.Resize(count, resSCENE_DESC_TEXT());
  for (resSCENE_DESC_TEXT &t : read)
    if (!ReadString(t.text, s)) return false;
  list = read;
  return true;
}

psVALUE PsListValue(const dsARRAY<resSCENE_DESC_TEXT> &list) {
  psARRAY a;
  a.Create();
  for (const resSCENE_DESC_TEXT &t : list) a.Append(psMakeStringValue(t.text));
  return psVALUE::FromArray(a);
}

dsJSON JsonListValue(const dsARRAY<resSCENE_DESC_TEXT> &list) {
  dsJSON a = dsJSON::MakeArray();
  for (const resSCENE_DESC_TEXT &t : list) a.Append(dsJSON::MakeString(t.text.CStr()));
  return a;
}

}  // namespace

const char *const res_desc_scene::kTextKeys[res_desc_scene::kTextCount] = {
    "sceneDependsRes", "geom", "geomDbg", "geomData", "lightProbes", "grassData", "classList", "creationData", "domList"};

resSCENE_DESC_TEXT *res_desc_scene::Text(int32_t i) {
  resSCENE_DESC_TEXT *texts[kTextCount] = {&sceneDependsRes, &geom,      &geomDbg,      &geomData, &lightProbes,
                                           &grassData,       &classList, &creationData, &domList};
  return i >= 0 && i < kTextCount ? texts[i] : nullptr;
}

resDESC_RECORD_KIND(res_desc_scene, resDESC)

void res_desc_scene::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteList(actorClsResList, s);
  WriteList(tplResList, s);
  for (int32_t i = 0; i < kTextCount; ++i) WriteString(Text(i)->text, s);
}

bool res_desc_scene::ReadBin(apSTREAM &s) {
  uint32_t tag = 0xFFFFFFFFu;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  dsARRAY<resSCENE_DESC_TEXT> actors, tpls;
  if (!ReadList(actors, s) || !ReadList(tpls, s)) return false;
  dsSTRING texts[kTextCount];
  for (dsSTRING &t : texts)
    if (!ReadString(t, s)) return false;
  actorClsResList = actors;
  tplResList = tpls;
  for (int32_t i = 0; i < kTextCount; ++i) Text(i)->text = texts[i];
  return true;
}

bool res_desc_scene::LoadPsFields(const psSECTION &section) {
  if (section.IsNull()) return true;
  dsARRAY<resSCENE_DESC_TEXT> *lists[2] = {&actorClsResList, &tplResList};
  for (int32_t i = 0; i < 2; ++i)
    if (!PsList(section.Find(kListKeys[i]), *lists[i])) return false;
  for (int32_t i = 0; i < kTextCount; ++i) {
    psVALUE v = section.Find(kTextKeys[i]);
    if (v.IsEmpty()) continue;
    if (!v.GetString(Text(i)->text)) return false;
  }
  return true;
}

void res_desc_scene::LoadPs(const psSECTION &section) { LoadPsFields(section); }

void res_desc_scene::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  own.SetKeyValue(kListKeys[0], PsListValue(actorClsResList));
  own.SetKeyValue(kListKeys[1], PsListValue(tplResList));
  for (int32_t i = 0; i < kTextCount; ++i) own.SetKeyValue(kTextKeys[i], psMakeStringValue(Text(i)->text));
  out = own;
}

bool res_desc_scene::LoadJsonFields(const dsJSON &v) {
  if (Absent(v)) return true;
  if (!JsonList(v.Get(kListKeys[0]), actorClsResList)) return false;
  if (!JsonList(v.Get(kListKeys[1]), tplResList)) return false;
  for (int32_t i = 0; i < kTextCount; ++i)
    if (!JsonText(v.Get(kTextKeys[i]), *Text(i))) return false;
  return true;
}

void res_desc_scene::LoadJson(const dsJSON &v) { LoadJsonFields(v); }

void res_desc_scene::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  dsDescWriteTypeTag(this, v);
  v.Set(kListKeys[0], JsonListValue(actorClsResList));
  v.Set(kListKeys[1], JsonListValue(tplResList));
  for (int32_t i = 0; i < kTextCount; ++i) v.Set(kTextKeys[i], dsJSON::MakeString(Text(i)->text.CStr()));
}

bool res_desc_scene_inherit::IsKindOf(const char *name) const {
  return std::strcmp(name, "res_desc_scene_inherit") == 0 || res_desc_scene::IsKindOf(name);
}
const dsCLASS_ID &res_desc_scene_inherit::GetClassId() const {
  static dsCLASS_ID id;
  return dsClassIdGetOrRegister(id, &res_desc_scene::GetClassId(), dsGetClassIdRegistry());
}
