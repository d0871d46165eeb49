// Quality presets from "QualityPresets": their order, naming settings after
// them, presets by name and the current settings.
#include <gtest/gtest.h>

#include "common/ap/config/ap_cfg_var.h"
#include "common/ds/ds_json.h"
#include "gs/engine_control/gs_quality_settings.h"

namespace {

class QualityPresets : public ::testing::Test {
protected:
  void SetUp() override {
    // Listed out of order: the "order" values decide.
    gsCfgVars::QualityPresets.SetFromJson(dsJSON::Parse(R"({
      "High": {"order": 3, "TexturesQuality": 2, "TexturesFiltering": 2, "LightingQuality": 2, "EffectsQuality": 2,
               "DetailsQuality": 2, "PostprocessQuality": 2, "ShadowsQuality": 2, "AntialiasingQuality": 2,
               "RenderPixelsTotal": -1},
      "Low": {"order": 1, "TexturesQuality": 0, "TexturesFiltering": 0, "LightingQuality": 0, "EffectsQuality": 0,
              "DetailsQuality": 0, "PostprocessQuality": 0, "ShadowsQuality": 0, "AntialiasingQuality": 0,
              "RenderPixelsTotal": 2073600},
      "Ultra": {"order": 4, "TexturesQuality": 3, "TexturesFiltering": 3, "LightingQuality": 3, "EffectsQuality": 3,
                "DetailsQuality": 3, "PostprocessQuality": 3, "ShadowsQuality": 3, "AntialiasingQuality": 2,
                "RenderPixelsTotal": -1},
      "Medium": {"order": 2, "TexturesQuality": 1, "TexturesFiltering": 1, "LightingQuality": 1, "EffectsQuality": 1,
                 "DetailsQuality": 1, "PostprocessQuality": 1, "ShadowsQuality": 1, "AntialiasingQuality": 2,
                 "RenderPixelsTotal": -1}})",
                                                          nullptr));
  }
  void TearDown() override { gsCfgVars::QualityPresets.ResetToDefault(); }
};

TEST_F(QualityPresets, NamesInOrderAndSettingsNamedAfterThem) {
  dsARRAY<dsSTRING> names = gsGetQualityPresetNames();
  ASSERT_EQ(names.Length(), 4);
  EXPECT_EQ(names[0], "Low");
  EXPECT_EQ(names[1], "Medium");
  EXPECT_EQ(names[2], "High");
  EXPECT_EQ(names[3], "Ultra");

  gsQUALITY_SETTINGS s;
  ASSERT_TRUE(gsApplyNamedPreset(s, "High"));
  EXPECT_EQ(gsGetQualityPresetName(s), "High");
  s.levels[gsQUALITY_SHADOWS] = 3;
  EXPECT_EQ(gsGetQualityPresetName(s), "Custom");

  ASSERT_TRUE(gsApplyNamedPreset(s, "Low"));
  EXPECT_EQ(s.renderPixelsTotal, 2073600);
  EXPECT_EQ(gsGetQualityPresetName(s), "Low");
  EXPECT_FALSE(gsApplyNamedPreset(s, "Extreme"));
  EXPECT_EQ(gsGetQualityPresetName(s), "Low");
}

TEST_F(QualityPresets, PresetByNameStartsFromTheCurrentSettings) {
  gsQUALITY_SETTINGS current;
  current.adapterIndex = 2;
  current.width = 1280;
  for (int32_t &l : current.levels) l = 1;
  current.levels[gsQUALITY_EFFECTS] = 3;
  gsADAPTER_INFO adapter;

  gsQUALITY_SETTINGS ultra = gsGetQualityPreset("Ultra", current, adapter, 0);
  EXPECT_EQ(gsGetQualityPresetName(ultra), "Ultra");
  EXPECT_EQ(ultra.adapterIndex, 2);
  EXPECT_EQ(ultra.width, 1280);
  for (const char *other : {"Custom", "ultra", "", "Extreme"}) {
    gsQUALITY_SETTINGS same = gsGetQualityPreset(other, current, adapter, 0);
    EXPECT_EQ(same.levels[gsQUALITY_EFFECTS], 3) << other;
    EXPECT_EQ(gsGetQualityPresetName(same), "Custom");
  }

  gsSetQualitySettings(ultra);
  EXPECT_FALSE(gsTakeQualitySettingsChanged());
  gsApplyQualitySettings(current);
  EXPECT_TRUE(gsTakeQualitySettingsChanged());
  EXPECT_FALSE(gsTakeQualitySettingsChanged());
  EXPECT_EQ(gsGetQualitySettings().levels[gsQUALITY_EFFECTS], 3);
}

}  // namespace
