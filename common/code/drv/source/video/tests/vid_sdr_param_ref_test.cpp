#include "drv/source/video/shaders/vid_sdr_param_ref.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"

namespace {
// A class with two animatable parameters, and one with none.
class LAYERED final : public vidSDR_DESC {
public:
  const char *GetName() const override { return "Layered"; }
  int64_t GetParamOffset(const char *name) const override {
    if (std::strcmp(name, "layer0.textureOffsetX") == 0) return 0;
    if (std::strcmp(name, "layer0.textureOffsetY") == 0) return 4;
    return 0;
  }
};
class PLAIN final : public vidSDR_DESC {
public:
  const char *GetName() const override { return "plain"; }
};

class VidSdrParamRef : public ::testing::Test {
protected:
  void SetUp() override {
    vidSdrDescRegister(3, &plain);
    vidSdrDescRegister(7, &layered);
  }
  void TearDown() override {
    vidSdrDescRegister(3, nullptr);
    vidSdrDescRegister(7, nullptr);
    apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
  }
  PLAIN plain;
  LAYERED layered;
};
}  // namespace

TEST_F(VidSdrParamRef, ResolvesClassAndOffset) {
  struct CASE {
    const char *text;
    int32_t cls;
    int64_t offset;
  } cases[] = {
      {"vid.sdr.layered.layer0.textureOffsetY", 7, 4},  // class in any case, dotted parameter
      {"LAYERED.layer0.textureOffsetY", 7, 4},          // the prefix is optional
      {"vid.sdr.Layered.layer0.textureOffsetX", 7, 0},
      {"vid.sdr.Layered.unknown", 7, 0},                // unknown parameter reads as the first
      {"vid.sdr.plain.anything", 3, 0},
      {"vid.sdr.missing.layer0.textureOffsetY", 52, 0},
      {"plain", 3, 0},                                  // no dot: the text is both names
      {"", 52, 0},
  };
  for (const CASE &c : cases) {
    vidSDR_PARAM_REF ref;
    ref.shaderClass = -5;
    ref.paramOffset = 99;
    vidSdrParamRefFromText(c.text, ref);
    EXPECT_EQ(ref.shaderClass, c.cls) << c.text;
    EXPECT_EQ(ref.paramOffset, c.offset) << c.text;
  }
}

TEST_F(VidSdrParamRef, DedicatedServerResolvesNothing) {
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
  vidSDR_PARAM_REF ref;
  vidSdrParamRefFromText("vid.sdr.Layered.layer0.textureOffsetY", ref);
  EXPECT_EQ(ref.shaderClass, 52);
  EXPECT_EQ(ref.paramOffset, 0);
}

TEST_F(VidSdrParamRef, RegistryRefusesSlotsOutsideTheTable) {
  EXPECT_FALSE(vidSdrDescRegister(52, &plain));
  EXPECT_FALSE(vidSdrDescRegister(-1, &plain));
  EXPECT_EQ(vidSdrDescGet(52), nullptr);
  EXPECT_EQ(vidSdrDescFindByName("nothing"), 52);
}
