// The stored hit record (set, validity through the entity's weak reference,
// accessors, conversion back to a collision result) and the position bounds.
#include <gtest/gtest.h>

#include "gs/scene/cdt_hit_record.h"
#include "gs/scene/cdt_info.h"
#include "gs/scene/gs_position_bounds.h"

namespace {

// Stand-ins for the scene's instance and the actor that owns it.
struct ENTITY : dsWEAK_TARGET {
  uint32_t state = 0;
};
struct FAKE_INST {
  ENTITY *owner = nullptr;
};

class CdtHitRecord : public ::testing::Test {
protected:
  void SetUp() override {
    cdtHIT_HOOKS hooks;
    hooks.instanceEntity = [](const scnINST *inst) -> dsWEAK_TARGET * {
      return reinterpret_cast<const FAKE_INST *>(inst)->owner;
    };
    hooks.entityState = [](const dsWEAK_TARGET *e) { return static_cast<const ENTITY *>(e)->state; };
    hooks.sceneObjIndex = [](const scnOBJ *) { return 7; };
    cdtSetHitHooks(hooks);
  }
  void TearDown() override { cdtSetHitHooks(cdtHIT_HOOKS()); }

  const scnINST *Inst(FAKE_INST &fake) { return reinterpret_cast<const scnINST *>(&fake); }
  cdtINFO Hit(const scnINST *inst, uint32_t flags, int32_t obj, int32_t face) {
    cdtINFO info;
    info.Fill(inst, nullptr, 12.5f, m3dV{1, 2, 3}, 9, flags, obj, face);
    return info;
  }
};

void ExpectEmptyAccessors(const cdtHIT_RECORD &record) {
  EXPECT_FALSE(cdtHitRecordIsValid(record));
  EXPECT_EQ(cdtHitRecordGetEntity(record), nullptr);
  EXPECT_EQ(cdtHitRecordGetInst(record), nullptr);
  EXPECT_EQ(cdtHitRecordGetSceneObj(record), nullptr);
  EXPECT_EQ(cdtHitRecordGetMaterial(record), 255);
  EXPECT_EQ(cdtHitRecordGetPrimary(record), -1);
  EXPECT_EQ(cdtHitRecordGetFaceDesc(record), nullptr);
}

TEST_F(CdtHitRecord, AResultWithoutAHitGivesAnEmptyRecord) {
  cdtHIT_RECORD record;
  cdtHitRecordInit(record);
  cdtHitRecordSet(record, cdtINFO());
  EXPECT_EQ(record.flags, 0u);
  ExpectEmptyAccessors(record);
  cdtINFO back = Hit(nullptr, cdtINFO_OBJ_INDEX, 1, 2);
  cdtHitRecordToResult(record, back);
  EXPECT_EQ(back.GetHitCode(), 0u);
  EXPECT_EQ(back.GetFlags(), 0u);
}

TEST_F(CdtHitRecord, AnEntityThatDiesOrIsBeingDestroyedEmptiesTheRecordUntouched) {
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy);
    auto *entity = new ENTITY();
    FAKE_INST inst{entity};
    cdtHIT_RECORD record;
    cdtHitRecordSet(record, Hit(Inst(inst), cdtINFO_OBJ_INDEX, 4, -1));
    ASSERT_TRUE(cdtHitRecordIsValid(record));
    EXPECT_EQ(cdtHitRecordGetEntity(record), entity);
    EXPECT_EQ(cdtHitRecordGetPrimary(record), 4);
    if (destroy) delete entity;
    else entity->state |= 0x4;
    EXPECT_TRUE(cdtHitRecordIsGone(record));
    ExpectEmptyAccessors(record);
    cdtINFO back;
    cdtHitRecordToResult(record, back);
    EXPECT_EQ(back.GetHitCode(), 0u);
    if (!destroy) delete entity;
  }
}

TEST_F(CdtHitRecord, IndexFlagsChooseThePrimaryAndSecondaryIndicesAndComeBack) {
  ENTITY owner;
  FAKE_INST inst{&owner};
  struct {
    uint32_t resultFlags;
    int32_t primary, secondary;
    uint32_t backFlags;
    int32_t backObj, backFace;
  } cases[] = {
      {cdtINFO_PART_MATERIAL, 6, -1, 0x102, 7, 6},                  // face index kept as primary
      {cdtINFO_OBJ_INDEX, 3, -1, 0x402, 3, 3},                      // object index only
      {cdtINFO_OBJ_INDEX | cdtINFO_FACE_INDEX, 3, 6, 0xC02, 3, 6},  // object and face
      {0, -1, -1, 0x1002, 7, -1},                                   // neither
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.resultFlags);
    cdtHIT_RECORD record;
    cdtINFO hit = Hit(Inst(inst), c.resultFlags | cdtINFO_HAS_OBJ, 3, 6);
    static const scnOBJ *const kObj = reinterpret_cast<const scnOBJ *>(&inst);
    hit.sceneObj = kObj;
    cdtHitRecordSet(record, hit);
    ASSERT_TRUE(cdtHitRecordIsValid(record));
    EXPECT_EQ(record.primary, c.primary);
    EXPECT_EQ(record.secondary, c.secondary);
    EXPECT_EQ(cdtHitRecordGetMaterial(record), (c.resultFlags & cdtINFO_PART_MATERIAL) ? 9 : 255);
    EXPECT_EQ(cdtHitRecordGetSceneObj(record), kObj);
    EXPECT_FLOAT_EQ(cdtHitRecordGetPoint(record).y, 2.0f);
    cdtINFO back;
    cdtHitRecordToResult(record, back);
    EXPECT_EQ(back.GetFlags(), c.backFlags);
    EXPECT_EQ(back.GetObjIndex(), c.backObj);
    EXPECT_EQ(back.GetFaceIndex(), c.backFace);
    EXPECT_EQ(back.GetInst(), Inst(inst));
    EXPECT_FLOAT_EQ(back.GetDistance(), 12.5f);
  }
}

TEST(PositionBounds, LevelsSizeTheBoxUntilACubeIsFixed) {
  gsResetPositionBounds();
  EXPECT_FLOAT_EQ(gsGetPositionBounds().fur.x, 50.0f);
  EXPECT_FLOAT_EQ(gsGetPositionBounds().bll.z, -50.0f);
  m3dBOX level;
  level.bll = m3dV{-10, -20, -30};
  level.fur = m3dV{10, 20, 30};
  gsSetPositionBoundsFromLevel(&level);
  EXPECT_FLOAT_EQ(gsGetPositionBounds().fur.y, 20.0f);
  gsSetPositionBoundsFromLevel(nullptr);  // a level without data: the default cube
  EXPECT_FLOAT_EQ(gsGetPositionBounds().fur.y, 50.0f);
  gsSetPositionBoundsCube(200.0f);
  EXPECT_TRUE(gsArePositionBoundsFixed());
  gsSetPositionBoundsFromLevel(&level);
  EXPECT_FLOAT_EQ(gsGetPositionBounds().bll.x, -200.0f);
  EXPECT_FLOAT_EQ(gsGetPositionBounds().fur.z, 200.0f);
  gsResetPositionBounds();
}

}  // namespace
