// Descriptions read from a property-sheet section through a library: the
// readers of description-valued fields and of named description tables.
#include <cstring>

#include "engine/resources/desc/library/res_desc_library.h"

apREF_PTR<dsDESC> resDESC_LIBRARY::ReadDescFromPs(const psSECTION &section, const char *defaultType,
                                                  const dsDESC *existing) {
  apREF_PTR<dsDESC> held(const_cast<dsDESC *>(existing));
  dsSTRING type = section.IsNull() ? dsSTRING() : section.GetString("__type", "");
  if (type.IsEmpty()) {
    type = section.IsNull() ? dsSTRING() : section.GetString("parentDesc", "");
  } else if (type == "null") {
    return apREF_PTR<dsDESC>();
  }
  if (!type.IsEmpty()) {
    // A different type starts from its own values, not the existing ones.
    const dsPROP_DESC *own = held ? held->GetClassRecord() : nullptr;
    if (held && !(own && own->name == type.CStr())) held.Reset();
  } else if (held) {
    const dsPROP_DESC *own = held->GetClassRecord();
    if (own) type = own->name;
    else type = held->GetTypeName();
  } else {
    dsPROP_DESC *fallback = defaultType ? FindClassOrBrand(defaultType) : nullptr;
    if (!fallback) return apREF_PTR<dsDESC>();
    held = fallback->GetDefault();
    type = fallback->name;
  }
  dsPROP_DESC *record = FindClassOrBrand(type.CStr());
  if (!record) return apREF_PTR<dsDESC>();
  return dsDescCreateFromPs(record, section, held.Get());
}
