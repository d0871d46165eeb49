// Writers of description collections (named description tables, string
// lists) into their JSON and property-sheet forms, the ps form of one
// description, and two small converters used beside them: a pair of flag
// bits as packed bools and a key made from the text of a JSON value.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"

class apSTREAM;
class psVALUE;

// One entry of a named description table; the description may be null.
struct dsNAMED_DESC {
  dsSTRID name;
  apREF_PTR<dsDESC> desc;
};

// An object with one member per entry holding a description (later entries
// replace earlier ones of the same name; the empty id is the empty name).
void dsJsonFromNamedDescs(const dsARRAY<dsNAMED_DESC> &entries, dsJSON &out);
void dsJsonFromStrings(const dsARRAY<dsSTRING> &strings, dsJSON &out);
// A section with one value per entry holding a description: an entry
// without one has no ps form and is left out, as in the JSON form.
void psSectionFromNamedDescs(const dsARRAY<dsNAMED_DESC> &entries, psVALUE &out);
// The description's ps form; a null description gives an empty value.
void psValueFromDesc(const dsDESC *desc, psVALUE &out);

// Bits 0 and 1 of flags as two packed bools (u16 count, then one byte).
// Reading sets or clears only those two bits; a bool past the stored count
// reads as false.
void dsStreamFlags2(apSTREAM &stream, uint32_t &flags, bool write);

// A key of kind 1 whose id is the compact JSON text of a value.
struct dsJSON_KEY {
  int32_t kind = 0;
  dsSTRID id;
};
void dsStrIdFromJsonText(dsJSON_KEY &out, const dsJSON &value);
