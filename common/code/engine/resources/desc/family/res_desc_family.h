// The resource description family of the ".resource" library beyond
// res_desc_cls (templates, scene dependencies and the script resources) and
// the grass preset of ".grsp"; with their registration in their libraries.
#pragma once

#include "common/ds/ds_strid.h"

class resDESC_LIBRARY;
#include "engine/resources/desc/generated/res_desc_cls.h"

// A template's description: its data and its description data, by name.
class res_desc_tpl : public resDESC {
  resDESC_RECORD(res_desc_tpl, resDESC, 0x2AB58FC5u);

public:
  void LoadPs(const psSECTION &) override {}  // references have no property-sheet form
  void VisitRefs(REF_VISITOR visit, void *context) override;

  resDESC_REF tplData;
  resDESC_REF dscData;
};

// A scene's dependencies: sub-resources and five single references.
class res_desc_scene_depends : public resDESC {
  resDESC_RECORD(res_desc_scene_depends, resDESC, 0x043D83BDu);

public:
  void LoadPs(const psSECTION &section) override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefs(REF_VISITOR visit, void *context) override;
  void VisitRefArrays(REF_VISITOR visit, void *context) override;

  dsARRAY<resDESC_REF> subresourceList;
  resDESC_REF cdList;
  resDESC_REF classList;
  resDESC_REF kvlBlob;
  resDESC_REF kvlData;
  resDESC_REF kvlVars;
};

// A script module resource.
class res_desc_kvl : public resDESC {
  resDESC_RECORD(res_desc_kvl, resDESC, 0x79440BB4u);

public:
  void LoadPs(const psSECTION &section) override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefs(REF_VISITOR visit, void *context) override { visit(data, context); }
  void VisitRefArrays(REF_VISITOR visit, void *context) override;

  resDESC_REF data;
  dsSTRING moduleName;
  dsARRAY<resDESC_REF> subResources;
};

// A compiled script object resource; the run-time object is shared on copy
// and never serialized.
class res_desc_kvo : public resDESC {
  resDESC_RECORD(res_desc_kvo, resDESC, 0x8394C69Du);

public:
  void LoadPs(const psSECTION &section) override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefs(REF_VISITOR visit, void *context) override { visit(data, context); }
  void VisitRefArrays(REF_VISITOR visit, void *context) override;

  resDESC_REF data;
  dsSTRING brand;
  dsSTRING name;
  dsARRAY<resDESC_REF> subResources;
  apREF_PTR<dsDESC> runtimeObject;
};

// A script class resource: res_desc_cls with its script and class name.
class res_desc_cls_kvl : public res_desc_cls {
  resDESC_RECORD(res_desc_cls_kvl, res_desc_cls, 0x6EDAE300u);

public:
  void LoadPs(const psSECTION &section) override;
  void ForEachSubResource(REF_VISITOR visit, void *context) override;
  void VisitRefArrays(REF_VISITOR visit, void *context) override;

  resDESC_REF kvl;
  dsSTRID className;
  apREF_PTR<dsDESC> scriptClass;  // the script class once known; never serialized
};

// The libraries of the family.
resDESC_LIBRARY *resGetResourceDescLibrary();
resDESC_LIBRARY *grsGetPresetDescLibrary();

// The grass preset record ("grs_preset_base", a tag root 0x78E63DAE with
// "blades_tpl" and "blades") belongs to the grass module, which hands its
// factory and copy function here before engineSharedInit registers the class.
constexpr uint32_t grsPresetTypeTag = 0x78E63DAEu;
void grsSetPresetClassFunctions(dsDESC_FACTORY factory, dsDESC_COPY copy);

// The class record of typeName registered (unbound) in library with the
// type's factory and copy function; false for a type this family does not
// make or a name already registered.
bool resRegisterDescClass(resDESC_LIBRARY *library, const char *typeName, const char *parentName);
// The class record of typeName exists and is resolved in ".resource".
void resEnsureDescClass(const char *typeName);
