// Material generators: descriptions that produce a material parameter for a
// list of material slots (by slot name): a constant colour, a constant float
// or a key/value curve. They have no class record: whoever holds one makes
// it directly.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_v.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_desc.h"

// The slots the generator feeds.
class material_generator : public dsDESC {
public:
  static constexpr uint32_t OwnConstant = 0x8FF02477u;
  static constexpr uint32_t TypeTag = OwnConstant;

  const char *GetTypeName() const override { return "material_generator"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;

  dsARRAY<dsSTRING> slots;

protected:
  bool ReadBinFields(apSTREAM &stream);
  void WriteBinFields(apSTREAM &stream) const;
  void SaveJsonFields(dsJSON &value) const;
  // Reads the tag and compares it; false (nothing read past it) on mismatch.
  static bool ReadTag(uint32_t expected, apSTREAM &stream);
};

class material_generator_const_color : public material_generator {
public:
  static constexpr uint32_t OwnConstant = 0xE7D5597Eu;
  static constexpr uint32_t TypeTag = material_generator::TypeTag ^ OwnConstant;

  const char *GetTypeName() const override { return "material_generator_const_color"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;

  m3dV4 value{0, 0, 0, 0};
};

class material_generator_const_float : public material_generator {
public:
  static constexpr uint32_t OwnConstant = 0xEAC87B49u;
  static constexpr uint32_t TypeTag = material_generator::TypeTag ^ OwnConstant;

  const char *GetTypeName() const override { return "material_generator_const_float"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  // A "value" that is not a number stores 0.
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;

  float value = 0.0f;
};

// A one-dimensional curve {position, value}* shared by reference; may be
// empty.
class material_generator_spline : public material_generator {
public:
  static constexpr uint32_t OwnConstant = 0x992DC3F8u;
  static constexpr uint32_t TypeTag = material_generator::TypeTag ^ OwnConstant;

  const char *GetTypeName() const override { return "material_generator_spline"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  // A key count of 0 keeps the held curve (or its absence).
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  // Without a curve "value" is written as an empty object.
  void SaveJson(dsJSON &value) const override;

  dsDESC_FLOAT_CURVE_PTR value;
};
