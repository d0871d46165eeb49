// A scene's description ("res_desc_scene") and the description of a scene
// that inherits from another ("res_desc_scene_inherit"): the tags of the
// resources a scene is built from. Both travel in one binary form under one
// type tag; the inheriting scene differs only in its name and kind.
#pragma once

#include <cstdint>

#include "engine/resources/desc/generated/res_desc_base.h"

// A text field of a scene description: the tag, and a word the scene code
// keeps beside it at run time (never serialised).
struct resSCENE_DESC_TEXT {
  dsSTRING text;
  uint64_t runtime = 0;
};

class res_desc_scene : public resDESC {
  resDESC_RECORD(res_desc_scene, resDESC, 0x2342A652u);

public:
  void LoadPs(const psSECTION &section) override;

  // Reads the keys in table order and stops at the first one whose value
  // has the wrong kind (the keys after it are not read); false then.
  bool LoadPsFields(const psSECTION &section);
  bool LoadJsonFields(const dsJSON &value);

  // The text fields in table order, for the forms that walk them.
  static constexpr int32_t kTextCount = 9;
  static const char *const kTextKeys[kTextCount];
  resSCENE_DESC_TEXT *Text(int32_t i);
  const resSCENE_DESC_TEXT *Text(int32_t i) const { return const_cast<res_desc_scene *>(this)->Text(i); }

  dsARRAY<resSCENE_DESC_TEXT> actorClsResList;
  dsARRAY<resSCENE_DESC_TEXT> tplResList;
  resSCENE_DESC_TEXT sceneDependsRes;
  resSCENE_DESC_TEXT geom;
  resSCENE_DESC_TEXT geomDbg;
  resSCENE_DESC_TEXT geomData;
  resSCENE_DESC_TEXT lightProbes;
  resSCENE_DESC_TEXT grassData;
  resSCENE_DESC_TEXT classList;
  resSCENE_DESC_TEXT creationData;
  resSCENE_DESC_TEXT domList;
};

// The same fields and bytes as its parent, under its own name.
class res_desc_scene_inherit : public res_desc_scene {
public:
  const char *GetTypeName() const override { return "res_desc_scene_inherit"; }
  bool IsKindOf(const char *name) const override;
  const dsCLASS_ID &GetClassId() const override;
};
