// The configuration variables of resource loading.
#include <gtest/gtest.h>

#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/res_desc_module.h"

namespace {

TEST(ResDescCfgVars, TaaModesMapTheirNamesAndAnythingElseToDisabled) {
  struct CASE {
    const char *text;
    int32_t value;
    const char *written;
  } cases[] = {{"disabled", 0, "disabled"}, {"TAA", 1, "TAA"}, {"TAA2F", 2, "TAA2F"}, {"taa", 0, "disabled"}};
  for (const CASE &c : cases) {
    resCfgVars::Video_TAAlevel.SetFromJson(dsJSON::MakeString(c.text));
    EXPECT_EQ(resCfgVars::Video_TAAlevel.Get(), c.value) << c.text;
    EXPECT_STREQ(resCfgVars::Video_TAAlevel.GetValueName(), c.written) << c.text;
  }
}

TEST(ResDescCfgVars, RegisteredWithTheirInitialValues) {
  EXPECT_TRUE(resDescInit());
  EXPECT_EQ(resDescRegisterCfgVars(), 36);
  EXPECT_TRUE(resCfgVars::Preload_usePaks.IsDeclared());
  EXPECT_FALSE(resCfgVars::Preload_useMtlCache.IsDeclared());
  EXPECT_STREQ(resCfgVars::TexPath_commonMmlConfigFile.CStr(), "all_levels.mml_cfg");
  EXPECT_EQ(resCfgVars::Level_SceneDomainsReserveCount.Get(), 300);
  // One variable per key: the loading module's package switch is this one.
  resLoadingRegisterCfgVars();
  resCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(true));
  EXPECT_TRUE(resLoadingCfgVars::Preload_usePaks.Get());
  resCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(false));
}

}  // namespace
