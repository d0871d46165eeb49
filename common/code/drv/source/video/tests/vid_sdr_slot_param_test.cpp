// Material slots resolve their parameter text against the 52-entry shader
// registry once the video layer installs its resolver.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ds/ds_json.h"
#include "drv/source/video/shaders/vid_sdr_desc.h"
#include "drv/source/video/shaders/vid_sdr_slot_param.h"
#include "engine/resources/desc/material/mtl_slot_desc.h"

namespace {

class GLT final : public vidSDR_DESC {
public:
  const char *GetName() const override { return "glt"; }
  int64_t GetParamOffset(const char *name) const override {
    return std::strcmp(name, "layer1.tint") == 0 ? 32 : 0;
  }
};

TEST(VidSdrSlotParam, SlotsResolveThroughTheRegistry) {
  GLT glt;
  ASSERT_TRUE(vidSdrDescRegister(11, &glt));
  vidSdrInstallSlotParamResolver();
  struct CASE {
    const char *text;
    int32_t shader;
    int64_t offset;
  };
  for (CASE c : {CASE{"vid.sdr.glt.layer0.textureOffsetX", 11, 0}, CASE{"GLT.layer0.textureOffsetX", 11, 0},
                 CASE{"glt.layer1.tint", 11, 32}, CASE{"nope.layer1.tint", 52, 0}}) {
    material_slot slot;
    slot.SetParameter(c.text);
    EXPECT_EQ(slot.parameter.shader, c.shader) << c.text;
    EXPECT_EQ(slot.parameter.offset, c.offset) << c.text;
  }
  // A dedicated server has no shaders, but the slot still writes back its text.
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
  material_slot server;
  server.SetParameter("glt.layer1.tint");
  EXPECT_EQ(server.parameter.shader, mtlNO_SHADER);
  EXPECT_STREQ(server.GetParameterText().CStr(), "glt.layer1.tint");
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
  mtlSetShaderParamResolver(nullptr);
  vidSdrDescRegister(11, nullptr);
}

}  // namespace
