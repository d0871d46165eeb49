// ConfigManager bound through the live script system: a compiled module
// declares the class, the binder installed at start-up binds the natives, and
// calls through the runtime reach the configuration.
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_config.h"
#include "gs/kvl/gs_kvl_config_binder.h"
#include "gs/kvl/gs_kvl_config_manager.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl_game/tests/kvl_game_runtime_test_util.h"

namespace {

class GsKvlConfigBinder : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(apCfgApplyJson(CfgParse(R"({"S":{"i":7,"s":"x"}})"), "game.cfg", nullptr));
    gsConfigManagerSetBinder(gsKvlConfigScriptBinder());
    ASSERT_TRUE(gsConfigManagerInit());
  }
  void TearDown() override {
    gsConfigManagerDone();
    gsConfigManagerSetBinder(nullptr);
    KvlGameRuntimeFixture::TearDown();
    apCfgShutdown();
  }
  bool Compile(const std::string &text) {
    kvlTEST_LOADER loader(sys);
    const bool ok = loader.Compile("cfg", text);
    EXPECT_TRUE(ok) << loader.handler.last;
    return ok;
  }
};

TEST_F(GsKvlConfigBinder, TheNativesBindWhenTheClassLoadsAndReachTheConfiguration) {
  ASSERT_TRUE(Compile(R"(
native class ConfigManager
  native func SetVariable(section : string, key : string, value : int)
  native func SaveSettings(name : string)
  native func GetValueJson(path : string) : int
end
)"));
  kvlCLASS *cls = gsConfigManagerBoundClass();
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls->GetName(), "ConfigManager");
  // A declaration that differs from the native's is reported when it binds.
  bool reported = false;
  for (const std::string &t : Logged("kvl/errors")) reported |= t.find("GetValueJson") != std::string::npos;
  EXPECT_TRUE(reported);

  kvlOBJ_REF manager = Make(cls);
  ASSERT_FALSE(manager.IsNull());
  // An int declared where the native takes any value still binds and works.
  ASSERT_FALSE(Call(manager, "SetVariable", {Str("S"), Str("i"), Int(42)})) << Pending();
  EXPECT_EQ(apCfgGetValue(apGetConfig(), "S.i").GetInt(), 42);

  // Wrong argument kinds and counts come back as script errors, not crashes.
  EXPECT_TRUE(Call(manager, "SetVariable", {Int(1), Str("i"), Int(1)}));
  EXPECT_EQ(Pending(), "Argument 1 must be a text");
  EXPECT_TRUE(Call(manager, "SetVariable", {Str("S"), Str("i")}));
  EXPECT_NE(Pending().find("Arguments count mismatch"), std::string::npos) << Pending();
  EXPECT_EQ(apCfgGetValue(apGetConfig(), "S.i").GetInt(), 42);
}

TEST_F(GsKvlConfigBinder, AClassLoadedBeforeTheStepIsBoundAtOnce) {
  gsConfigManagerDone();
  ASSERT_TRUE(Compile("native class ConfigManager\n  native func SaveSettings(name : string)\nend\n"));
  EXPECT_EQ(gsConfigManagerBoundClass(), nullptr);
  ASSERT_TRUE(gsConfigManagerInit());
  ASSERT_NE(gsConfigManagerBoundClass(), nullptr);
  kvlCLASS *cls = gsConfigManagerBoundClass();
  const kvlMEMBER *m = cls->GetMember(cls->FindMemberByName("SaveSettings"));
  ASSERT_NE(m, nullptr);
  EXPECT_NE(static_cast<kvlNATIVE_FUNCTION *>(m->GetFunction())->thunk, nullptr);
}

}  // namespace
