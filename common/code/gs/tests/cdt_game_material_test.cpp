#include "gs/scene/cdt_game_material.h"

#include <gtest/gtest.h>

#include "common/ap/services/ap_mtl_manager.h"
#include "gs/scene/cdt_info.h"
#include "gs/scene/scn_obj_geometry.h"

namespace {
// An object of three template parts whose geometry starts at table part 1,
// hit on its first geometry part, over a material manager of two entries.
struct CdtGameMaterial : ::testing::Test {
  scnPART parts[3];
  scnINST_PART inst[3];
  scnGEOM_SET geom{1, 2};
  scnOBJ obj;
  cdtINFO hit;
  int32_t rock = 0, mud = 0;

  void SetUp() override {
    mtlMTL_MNG &m = mtlMTL_MNG::Get();
    m.Reset();
    rock = m.FindOrAddByName("rock", "", "", "");
    mud = m.FindOrAddByName("mud", "", "", "");
    parts[0].materialId = mud;
    parts[1].materialId = rock;
    parts[2].materialId = -1;
    obj.geom = &geom;
    obj.parts = parts;
    obj.partTableCount = 3;
    hit.flags = cdtINFO_HIT | cdtINFO_HAS_OBJ | cdtINFO_PART_MATERIAL;
    hit.hitCode = 1;
    hit.faceIndex = 7;
    hit.material = 0;
    hit.sceneObj = &obj;
  }
  void TearDown() override { mtlMTL_MNG::Get().Reset(); }
  const char *Name() {
    dsSTRID id = dsStrIdFromCStr("stale");
    return cdtGetGameMaterialName(id, hit).CStr();
  }
};
}  // namespace

TEST_F(CdtGameMaterial, UserPropertiesComeBeforeTheMeshMaterial) {
  struct CASE {
    const char *props;
    const char *expected;
  } cases[] = {
      {"end_effect_type\ntype\nmetal\n\ngame_material\ntype\nsand\n", "sand"},  // both: game_material wins
      {"end_effect_type\ntype\nmetal\n", "metal"},
      {"game_material\nsize\n3\n", ""},                  // no type: empty, no fallback to the mesh
      {"game_material_extra\ntype\nsand\n", "rock"},     // key must match exactly
      {"other\ntype\nsand\n", "rock"},
      {nullptr, "rock"},
  };
  for (const CASE &c : cases) {
    obj.userProps = c.props;
    EXPECT_STREQ(Name(), c.expected) << (c.props ? c.props : "(null)");
  }
}

TEST_F(CdtGameMaterial, MeshMaterialNeedsAFullHit) {
  EXPECT_STREQ(Name(), "rock");
  hit.flags &= ~cdtINFO_PART_MATERIAL;
  EXPECT_STREQ(Name(), "");
  SetUp();
  hit.faceIndex = -1;
  EXPECT_STREQ(Name(), "");
  SetUp();
  hit.hitCode = 0x100;  // low byte clear
  EXPECT_STREQ(Name(), "");
  SetUp();
  hit.flags &= ~cdtINFO_HAS_OBJ;
  EXPECT_STREQ(Name(), "");
}

TEST_F(CdtGameMaterial, PartShadingRecordAndOverride) {
  hit.material = 1;  // table part 2: no material
  EXPECT_STREQ(Name(), "");
  int32_t over = mud | int32_t(0x7F000000);  // high bits are not part of the index
  inst[2].materialOverride = &over;
  obj.instParts = inst;
  EXPECT_STREQ(Name(), "mud");
  hit.material = 0;  // table part 1 has no override: its own record
  EXPECT_STREQ(Name(), "rock");
}

TEST_F(CdtGameMaterial, IndicesFromDataAreChecked) {
  hit.material = 2;  // table part 3 of 3
  EXPECT_STREQ(Name(), "");
  hit.material = 255;
  EXPECT_STREQ(Name(), "");
  hit.material = 0;
  parts[1].materialId = 0x00FFFFFE;  // not in the manager
  EXPECT_STREQ(Name(), "");
  obj.parts = nullptr;
  EXPECT_STREQ(Name(), "");
}
