// Material slots: the descriptions of one shader parameter that a list of
// materials exposes, with a typed default; their ".matslot" library; and the
// resolution of a parameter's text into a shader index and offset.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_v.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/core/ds_desc.h"

class resDESC_LIBRARY;

// ---------------------------------------------------------------------------
// Shader parameter references
// ---------------------------------------------------------------------------

// One of the 52 registered shader descriptions; mtlNO_SHADER: none.
constexpr uint8_t mtlNO_SHADER = 52;

struct mtlSHADER_PARAM {
  uint8_t shader = mtlNO_SHADER;
  int64_t offset = 0;
};

// The video layer answers for its shader registry: text -> {index, offset},
// index 52 when the text names no shader (or on a dedicated server).
typedef void (*mtlSHADER_PARAM_RESOLVER)(const char *text, int32_t &shader, int64_t &offset);
void mtlSetShaderParamResolver(mtlSHADER_PARAM_RESOLVER resolver);
// "[vid.sdr.]<shader>.<parameter path>": {52, 0} for an empty text, before
// the video layer installed its resolver, and for whatever it refuses.
void mtlParseSlotParameter(const char *text, mtlSHADER_PARAM &out);

// ---------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------

/*
  material_slot: the materials that expose the slot and the parameter it
  drives. The parameter keeps the text it was resolved from, so every form
  writes back what it read (the resolved pair alone cannot be turned back
  into a name, and on a dedicated server it is always "none").
*/
class material_slot : public dsDESC {
public:
  static constexpr uint32_t OwnConstant = 0x817FB66Cu;
  static constexpr uint32_t TypeTag = OwnConstant;

  const char *GetTypeName() const override { return "material_slot"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;
  virtual const dsCLASS_ID &GetClassId() const;

  // The text is resolved at once; the same text is written back.
  void SetParameter(const char *text);
  const dsSTRING &GetParameterText() const { return parameterText; }

  dsARRAY<dsSTRID> materials;
  mtlSHADER_PARAM parameter;

protected:
  // The fields after the tag, for the variants' readers and writers.
  bool ReadBinFields(apSTREAM &stream);
  void WriteBinFields(apSTREAM &stream) const;
  void SaveJsonFields(dsJSON &value) const;

private:
  dsSTRING parameterText;
};

// A slot of one float.
class material_slot_float : public material_slot {
public:
  static constexpr uint32_t OwnConstant = 0x1981F243u;
  static constexpr uint32_t TypeTag = material_slot::TypeTag ^ OwnConstant;

  const char *GetTypeName() const override { return "material_slot_float"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;
  const dsCLASS_ID &GetClassId() const override;

  float defaultValue = 0.0f;
};

// A slot of one colour: four floats in memory order; the text forms write
// the fourth component first.
class material_slot_color : public material_slot {
public:
  static constexpr uint32_t OwnConstant = 0x9F79EFFAu;
  static constexpr uint32_t TypeTag = material_slot::TypeTag ^ OwnConstant;

  const char *GetTypeName() const override { return "material_slot_color"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;
  const dsCLASS_ID &GetClassId() const override;

  m3dV4 defaultValue{0, 0, 0, 0};
};

// The colour forms shared with the constant-colour generator: JSON
// [c3, c0, c1, c2], ps the four-float reader and value, binary 16 bytes.
void mtlJsonToColor(const dsJSON &value, m3dV4 &color);
void mtlJsonFromColor(const m3dV4 &color, dsJSON &out);

// The ".matslot" library ("matslots"), made on first use.
resDESC_LIBRARY *mtlGetSlotDescLibrary();
// Registers the three slot classes in it; false when one was registered.
bool mtlRegisterSlotClasses();
