// resDESC, the base of every resource description, with resDESC_REF (a field
// that names another resource description) and the binary type tags that
// open every generated description's binary record.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/core/ds_desc.h"

class dsNAMED_ITEM;

// The standard CRC-32 of a level's declaration text (each field's type name
// followed by its member name, in declaration order): the level's own
// constant. The empty text gives 0.
constexpr uint32_t dsDescLevelConstant(const char *text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int32_t i = 0; text[i] != 0; ++i) {
    crc ^= static_cast<uint8_t>(text[i]);
    for (int32_t k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A type's tag: its own constant, XORed with its parent's tag unless the
// parent is untagged (-1).
constexpr uint32_t dsDescTypeTag(uint32_t parentTag, uint32_t ownConstant) {
  return parentTag == 0xFFFFFFFFu ? ownConstant : parentTag ^ ownConstant;
}

class resDESC;

/*
  resDESC_REF: the name of another resource description and, once resolved
  by the resource system, a counted reference to it.
*/
struct resDESC_REF {
  dsSTRING name;
  apREF_PTR<resDESC> resolved;
};

/*
  resDESC: type name "res_desc"; two words no serializer touches; five visitor
  operations over its reference fields (empty here).
*/
class resDESC : public dsDESC {
public:
  typedef void (*REF_VISITOR)(resDESC_REF &ref, void *context);

  const char *GetTypeName() const override { return "res_desc"; }
  bool IsKindOf(const char *name) const override;
  bool ReadBin(apSTREAM &stream) override;
  void WriteBin(apSTREAM &stream) const override;

  virtual void ForEachSubResource(REF_VISITOR, void *) {}
  virtual void VisitRefs(REF_VISITOR, void *) {}
  virtual void VisitRefArrays(REF_VISITOR, void *) {}
  virtual const dsCLASS_ID &GetClassId() const;

  static constexpr uint32_t TypeTag = 0;  // no fields of its own

  int32_t word0 = 0;
  int32_t word1 = -1;
};

// What every serialized description record declares alike: its type name,
// its tag under its parent's, and the serializer overrides. A record then
// states only its fields, LoadPs and the visitors it has. The definitions
// of IsKindOf and GetClassId are alike too: resDESC_RECORD_KIND.
#define resDESC_RECORD(NAME, PARENT, OWN_CONSTANT)                                 \
public:                                                                          \
  const char *GetTypeName() const override { return #NAME; }                     \
  bool IsKindOf(const char *name) const override;                                \
  void WriteBin(apSTREAM &stream) const override;                                \
  bool ReadBin(apSTREAM &stream) override;                                       \
  void SavePs(psSECTION &out) const override;                                    \
  void LoadJson(const dsJSON &value) override;                                   \
  void SaveJson(dsJSON &value) const override;                                   \
  const dsCLASS_ID &GetClassId() const override;                                 \
  static constexpr uint32_t OwnConstant = OWN_CONSTANT;                          \
  static constexpr uint32_t TypeTag = dsDescTypeTag(PARENT::TypeTag, OwnConstant)

// A record's name answers IsKindOf, then its parent's; its class id is
// registered under its parent's. In a .cpp that includes <cstring>.
#define resDESC_RECORD_KIND(NAME, PARENT)                                           \
  bool NAME::IsKindOf(const char *name) const {                                  \
    return std::strcmp(name, #NAME) == 0 || PARENT::IsKindOf(name);              \
  }                                                                              \
  const dsCLASS_ID &NAME::GetClassId() const {                                   \
    static dsCLASS_ID id;                                                        \
    return dsClassIdGetOrRegister(id, &PARENT::GetClassId(), dsGetClassIdRegistry()); \
  }

// Field forms shared by the generated descriptions: the binary, JSON and
// property-sheet forms of the field kinds the generator knows.
class apSTREAM;
class dsJSON;
class psSECTION;
namespace resDescField {
void WriteString(const dsSTRING &v, apSTREAM &s);
bool ReadString(dsSTRING &v, apSTREAM &s);
void WriteBool(bool v, apSTREAM &s);
bool ReadBool(bool &v, apSTREAM &s);
void WriteRef(const resDESC_REF &v, apSTREAM &s);
bool ReadRef(resDESC_REF &v, apSTREAM &s);
void WriteRefArray(const dsARRAY<resDESC_REF> &v, apSTREAM &s);
bool ReadRefArray(dsARRAY<resDESC_REF> &v, apSTREAM &s);
void WriteManager(const dsNAMED_ITEM *v, apSTREAM &s);
bool ReadManager(dsNAMED_ITEM *&v, apSTREAM &s);

void JsonString(const dsJSON &j, dsSTRING &v);
void JsonBool(const dsJSON &j, bool &v);
void JsonRef(const dsJSON &j, resDESC_REF &v);
void JsonRefArray(const dsJSON &j, dsARRAY<resDESC_REF> &v);
void JsonManager(const dsJSON &j, dsNAMED_ITEM *&v);
void PsRefArray(const psSECTION &section, const char *key, dsARRAY<resDESC_REF> &v);
}  // namespace resDescField
