// res_desc_cls: the description of a script class resource: its data
// resource, the library of its descriptions, a brand and sub-resources.
#pragma once

#include "engine/resources/desc/generated/res_desc_base.h"

class res_desc_cls : public resDESC {
public:
  const char *GetTypeName() const override { return "res_desc_cls"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefs(REF_VISITOR visit, void *context) override;
  void VisitRefArrays(REF_VISITOR visit, void *context) override;
  const dsCLASS_ID &GetClassId() const override;

  // For derived records, which read and write these fields after their own
  // tag and null check.
  bool ReadBinFields(apSTREAM &stream);
  void WriteBinFields(apSTREAM &stream) const;
  void LoadJsonFields(const dsJSON &value);
  void SaveJsonFields(dsJSON &value) const;

  static constexpr uint32_t OwnConstant = 0x26DE6912u;
  static constexpr uint32_t TypeTag = dsDescTypeTag(resDESC::TypeTag, OwnConstant);

  resDESC_REF data;
  apREF_PTR<dsDESC> runtimeObject;  // set at run time, never serialized
  dsNAMED_ITEM *family = nullptr;
  dsSTRING brand;
  bool isNative = false;
  dsARRAY<resDESC_REF> subResources;
};
