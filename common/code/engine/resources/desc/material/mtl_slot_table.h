// The material slot table (the named slot descriptions of an object, key
// "slots"): its readers in the three forms, and the material slot list, the
// generated record that holds the table.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "engine/resources/desc/convert/ds_desc_collections.h"

class apSTREAM;
class dsJSON;
class psSECTION;
class psVALUE;
class resDESC_LIBRARY;

// A slot description from a section through the ".matslot" library.
apREF_PTR<dsDESC> mtlReadSlotDescFromPs(const psSECTION &section, const char *defaultType, const dsDESC *existing);

// Section: one slot per child (the key is the slot's name and its default
// type; "__type", "parentDesc" and, for a new key, "parent" naming an
// earlier slot choose where its values start). A child holding only
// "__viewType" is an editor's marker and is skipped; a child that names no
// known type adds nothing.
void mtlReadSlotTablePs(dsARRAY<dsNAMED_DESC> &table, const psVALUE &value);
// Object: one slot per member. A member with "__type" is built from that
// class or brand, starting from the existing slot when it has that type; a
// member without it re-reads the existing slot in place (a partial document
// keeps what it does not mention) and is null only when there is none.
void mtlReadSlotTableJson(dsARRAY<dsNAMED_DESC> &table, const dsJSON &value);
// u32 count, then per entry the name and the shared-object index of the
// binary description table. False on a short stream or a bad index.
bool mtlReadSlotTableBin(dsARRAY<dsNAMED_DESC> &table, apSTREAM &stream);

/*
  mtlSLOT_LIST: the "materialSlots" of a scene object: the table under the
  key "slots" of its own section or object.
*/
struct mtlSLOT_LIST {
  static constexpr uint32_t TypeTag = 0xCBEBBCC7u;

  void LoadPs(const psSECTION &section);
  void SavePs(psSECTION &out) const;
  void LoadJson(const dsJSON &value);
  void SaveJson(dsJSON &value) const;
  bool ReadBin(apSTREAM &stream);
  void WriteBin(apSTREAM &stream) const;

  dsARRAY<dsNAMED_DESC> slots;
};
