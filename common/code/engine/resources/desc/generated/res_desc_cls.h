// res_desc_cls: the description of a script class resource: its data
// resource, the library of its descriptions, a brand and sub-resources.
#pragma once

#include "engine/resources/desc/generated/res_desc_base.h"

class res_desc_cls : public resDESC {
  resDESC_RECORD(res_desc_cls, resDESC, 0x26DE6912u);

public:
  void LoadPs(const psSECTION &section) override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefs(REF_VISITOR visit, void *context) override;
  void VisitRefArrays(REF_VISITOR visit, void *context) override;

  // For derived records, which read and write these fields after their own
  // tag and null check.
  bool ReadBinFields(apSTREAM &stream);
  void WriteBinFields(apSTREAM &stream) const;
  void LoadJsonFields(const dsJSON &value);
  void SaveJsonFields(dsJSON &value) const;

  resDESC_REF data;
  apREF_PTR<dsDESC> runtimeObject;  // set at run time, never serialized
  dsNAMED_ITEM *family = nullptr;
  dsSTRING brand;
  bool isNative = false;
  dsARRAY<resDESC_REF> subResources;
};
