// Reading and writing the material slot table.
#include "engine/resources/desc/material/mtl_slot_table.h"

#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid_stream.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/material/mtl_slot_desc.h"
#include "engine/resources/desc/table/res_desc_table.h"

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

int32_t FindEntry(const dsARRAY<dsNAMED_DESC> &table, const dsSTRID &key) {
  for (int32_t i = 0; i < table.Length(); ++i)
    if (table[i].name == key) return i;
  return -1;
}

int32_t AddEntry(dsARRAY<dsNAMED_DESC> &table, const dsSTRID &key) {
  dsNAMED_DESC entry;
  entry.name = key;
  table.Add(entry);
  return table.Length() - 1;
}

}  // namespace

apREF_PTR<dsDESC> mtlReadSlotDescFromPs(const psSECTION &section, const char *defaultType, const dsDESC *existing) {
  return mtlGetSlotDescLibrary()->ReadDescFromPs(section, defaultType, existing);
}

void mtlReadSlotTablePs(dsARRAY<dsNAMED_DESC> &table, const psVALUE &value) {
  psSECTION section;
  if (!value.GetSection(section)) return;
  static const dsSTRID viewType = dsStrIdFromCStr("__viewType");
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    psSECTION child;
    section.GetValueAt(i).GetSection(child);
    if (!child.IsNull() && child.GetCount() == 1 && child.GetKeyAt(0) == viewType) continue;
    dsSTRID key = section.GetKeyAt(i);
    if (key.IsEmpty()) {
      key = child.IsNull() ? dsSTRID() : child.GetStrId("name", "");
      if (key.IsEmpty()) continue;
    }
    int32_t at = FindEntry(table, key);
    const dsDESC *base = at >= 0 ? table[at].desc.Get() : nullptr;
    if (at < 0 && !child.IsNull()) {
      dsSTRID parent = child.GetStrId("parent", "");
      int32_t from = parent.IsEmpty() ? -1 : FindEntry(table, parent);
      if (from >= 0) base = table[from].desc.Get();
    }
    apREF_PTR<dsDESC> read = mtlReadSlotDescFromPs(child, key.CStr(), base);
    if (!read) continue;
    if (at < 0) at = AddEntry(table, key);
    table[at].desc = read;
  }
}

void mtlReadSlotTableJson(dsARRAY<dsNAMED_DESC> &table, const dsJSON &value) {
  if (Absent(value) || value.GetKind() != dsJSON_OBJECT) return;
  resDESC_LIBRARY *library = mtlGetSlotDescLibrary();
  for (dsJSON_ITERATOR it(value); !it.IsEnd(); it.Next()) {
    dsSTRID key = dsStrIdFromCStr(it.KeyCStr());
    int32_t at = FindEntry(table, key);
    if (at < 0) at = AddEntry(table, key);
    dsJSON member = it.Value();
    apREF_PTR<dsDESC> existing = table[at].desc;
    dsJSON typeValue = Absent(member) ? dsJSON() : member.Get("__type");
    dsSTRING type = typeValue.IsNull() || typeValue.GetKind() != dsJSON_STRING ? dsSTRING() : typeValue.GetString();
    const dsPROP_DESC *own = existing ? existing->GetClassRecord() : nullptr;
    dsPROP_DESC *record = nullptr;
    if (!type.IsEmpty()) {
      record = library->FindClassOrBrand(type.CStr());
      if (own && !(own->name == type.CStr())) existing.Reset();
    } else if (existing) {
      record = library->FindClassOrBrand(own ? own->name.CStr() : existing->GetTypeName());
    }
    table[at].desc = record ? dsDescCreateFromJson(record, member, existing.Get()) : apREF_PTR<dsDESC>();
  }
}

bool mtlReadSlotTableBin(dsARRAY<dsNAMED_DESC> &table, apSTREAM &s) {
  uint32_t n = 0;
  apStreamRead(n, &s);
  if (s.HasError()) n = 0;
  // Each entry takes at least a name length and an index.
  if (static_cast<int64_t>(n) * 8 > s.GetSize() - s.GetPosition()) {
    s.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  table.Resize(static_cast<int32_t>(n), dsNAMED_DESC());
  for (dsNAMED_DESC &e : table) {
    e.name = dsReadStrId(s);
    if (s.HasError() || !dsReadSharedRef(e.desc, s)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// mtlSLOT_LIST
// ---------------------------------------------------------------------------

void mtlSLOT_LIST::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  mtlReadSlotTablePs(slots, section.Find("slots"));
}

void mtlSLOT_LIST::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  psVALUE table;
  psSectionFromNamedDescs(slots, table);
  own.SetKeyValue("slots", table);
  out = own;
}

void mtlSLOT_LIST::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  mtlReadSlotTableJson(slots, v.Get("slots"));
}

void mtlSLOT_LIST::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  dsJSON table;
  dsJsonFromNamedDescs(slots, table);
  v.Set("slots", table);
}

bool mtlSLOT_LIST::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  return mtlReadSlotTableBin(slots, s);
}

void mtlSLOT_LIST::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  apStreamWrite(static_cast<uint32_t>(slots.Length()), &s);
  for (const dsNAMED_DESC &e : slots) {
    dsWriteStrIdText(e.name, s);
    dsWriteSharedRef(e.desc.Get(), s);
  }
}
