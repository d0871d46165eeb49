// The blade tables of grass descriptions: the blade templates of a preset
// (key "blades" of grs_preset_base: named records that may start from
// another template of the same table) and the positioned blades of a grass
// record (key "blades": a source name and a matrix each).
//
// The blade template record belongs to the grass module; the table readers
// here take it as RECORD, which provides: a default constructor giving the
// blade defaults, copy assignment of every field, and
//   void LoadPs(const psSECTION &section, const dsSTRID &key);
//   void LoadJson(const dsJSON &value);
//   void SaveJson(dsJSON &out) const;
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "common/m3d/m3d_matrix.h"

template <class RECORD>
struct grsBLADE_TEMPLATE_ENTRY {
  dsSTRID key;
  RECORD record;
};

// A blade placed in the grass record; new ones have the empty source and the
// identity matrix.
struct grsPOSITIONED_BLADE {
  dsSTRID source;
  m3dMATRIX matrix = m3dIdentityMatrix();
};

// Positioned blades
// ps: an array sets the list's size and reads element i from entry i; a
// section appends one blade per non-empty child; anything else: no change.
void grsReadBladesPs(dsARRAY<grsPOSITIONED_BLADE> &list, const psVALUE &value);
// JSON: an array sets the size; each element present and not null reads
// "source" (when present and not null) and "matrix".
void grsReadBladesJson(dsARRAY<grsPOSITIONED_BLADE> &list, const dsJSON &value);
// An array of {"source" (left out for the empty id), "matrix"}.
void grsWriteBladesJson(const dsARRAY<grsPOSITIONED_BLADE> &list, dsJSON &out);

// ---------------------------------------------------------------------------
// Blade templates
// ---------------------------------------------------------------------------

template <class RECORD>
int32_t grsFindBladeTemplate(const dsARRAY<grsBLADE_TEMPLATE_ENTRY<RECORD>> &table, const dsSTRID &key) {
  for (int32_t i = 0; i < table.Length(); ++i)
    if (table[i].key == key) return i;
  return -1;
}

// Section: one template per child section, keyed by its name (or its
// "name"). An existing entry is re-read; a new one starts from the blade
// defaults, or from the template that its "__type" names in this table.
template <class RECORD>
void grsReadBladeTablePs(dsARRAY<grsBLADE_TEMPLATE_ENTRY<RECORD>> &table, const psVALUE &value) {
  psSECTION section;
  if (!value.GetSection(section)) return;
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    psSECTION child;
    if (!section.GetValueAt(i).GetSection(child)) continue;
    dsSTRID key = section.GetKeyAt(i);
    if (key.IsEmpty()) key = child.GetStrId("name", "");
    if (key.IsEmpty()) continue;
    int32_t at = grsFindBladeTemplate(table, key);
    if (at < 0) {
      grsBLADE_TEMPLATE_ENTRY<RECORD> entry;
      dsSTRID base = child.GetStrId("__type", "");
      int32_t from = base.IsEmpty() ? -1 : grsFindBladeTemplate(table, base);
      if (from >= 0) entry.record = table[from].record;
      entry.key = key;
      table.Add(entry);
      at = table.Length() - 1;
    }
    table[at].record.LoadPs(child, key);
  }
}

// Object: one template per member, made with the blade defaults when new.
template <class RECORD>
void grsReadBladeTableJson(dsARRAY<grsBLADE_TEMPLATE_ENTRY<RECORD>> &table, const dsJSON &value) {
  if (value.IsNull() || value.GetKind() != dsJSON_OBJECT) return;
  for (dsJSON_ITERATOR it(value); !it.IsEnd(); it.Next()) {
    dsSTRID key = dsStrIdFromCStr(it.KeyCStr());
    int32_t at = grsFindBladeTemplate(table, key);
    if (at < 0) {
      grsBLADE_TEMPLATE_ENTRY<RECORD> entry;
      entry.key = key;
      table.Add(entry);
      at = table.Length() - 1;
    }
    table[at].record.LoadJson(it.Value());
  }
}

template <class RECORD>
void grsWriteBladeTableJson(const dsARRAY<grsBLADE_TEMPLATE_ENTRY<RECORD>> &table, dsJSON &out) {
  out = dsJSON::MakeObject();
  for (const grsBLADE_TEMPLATE_ENTRY<RECORD> &e : table) {
    dsJSON record;
    e.record.SaveJson(record);
    out.Set(e.key.CStr(), record);
  }
}
