// The collision filter class takes its objects from a pool when pools are on.
#include "common/ds/ds_json.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_object_pool.h"

namespace {

class GsKvlCdtPoolTest : public GsKvlLibFixture, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    kvlCfgVars::KVL_Runtime_Pools_Enabled.SetFromJson(dsJSON::MakeBool(GetParam()));
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(256000));
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibEngineInit());
  }
  void TearDown() override {
    gsKvlLibEngineDone();
    GsKvlLibFixture::TearDown();
    kvlCfgVars::KVL_Runtime_Pools_Enabled.ResetToDefault();
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.ResetToDefault();
  }
};

TEST_P(GsKvlCdtPoolTest, FilterObjectsComeFromThePoolOnlyWhenPoolsAreOn) {
  kvlCLASS *refine = Commit(NewClass("CdtRefine"));
  EXPECT_EQ(gsKvlCdtRefineClass().Get(), refine);  // bound as well
  auto *pool = dynamic_cast<kvlOBJECT_POOL *>(refine->GetPool());
  EXPECT_EQ(pool != nullptr, GetParam());
  kvlOBJ_REF object;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), refine, object));
  EXPECT_NE(gsKvlCdtRefineOf(object), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pools, GsKvlCdtPoolTest, ::testing::Bool());

}  // namespace
