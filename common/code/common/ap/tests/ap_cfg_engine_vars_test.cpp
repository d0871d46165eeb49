// The engine's own configuration variables against the two default documents
// compiled into the program, and against no document at all.
#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_var.h"

namespace {

class EngineVarsTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    int32_t registered = apCfgRegisterEngineVars();  // makes the registry again
    ASSERT_EQ(registered, apGetConfig()->count);
  }
  void ApplyResource(int32_t id) {
    apCFG_SOURCE_RESOURCE source(id, apCFG_ENCRYPTION_ZLIB);
    dsJSON doc;
    dsARRAY<dsSTRING> tags;
    ASSERT_TRUE(source.Load(doc, "game.cfg", tags));
    apCfgApplyJson(doc, "game.cfg", nullptr);
  }
};

TEST_F(EngineVarsTest, ClientDocumentHoldsEveryVariableWithItsKind) {
  ApplyResource(apCFG_RESOURCE_CLIENT);
  apCONFIG *config = apGetConfig();
  ASSERT_GT(config->count, 100);
  for (int32_t i = 0; i < config->count; ++i) {
    const apCFG_VAR *var = config->vars[i];
    EXPECT_TRUE(var->IsInTree()) << var->Name();
    EXPECT_TRUE(var->IsTreeValueCompatible()) << var->Name();
  }
  using namespace apCfgVars;
  EXPECT_EQ(CONFIG_Threads_BoostedEnginePriority.Get(), 6);
  EXPECT_EQ(CONFIG_Threads_DebugProcessAffinity.Get(), -1);
  EXPECT_EQ(CONFIG_animFixedFpsScale.Get(), 1.0f);
  EXPECT_STREQ(CONFIG_PathToVIDEO.CStr(), "..\\..\\prebuild\\video\\");
  EXPECT_TRUE(CONFIG_PathToVIDEO.IsDeclared());
  EXPECT_EQ(Video_Show.Get(), 2);  // on_shift
  ASSERT_EQ(Subtitles_languagePath.Get().Length(), 11);
  EXPECT_STREQ(Subtitles_languagePath.Get()[2].CStr(), "fr");
  EXPECT_STREQ(Language.Get().Get("english").GetString().CStr(), "strings_english.str");
  EXPECT_EQ(ShowErrors_DumpMode.Get(), 0);
  EXPECT_TRUE(Log_crashOnInvalidLogFormat.Get());
  EXPECT_EQ(Log.Get().Get("logMaxMsgsBeforeUpdate").GetInt(), 1000);
  EXPECT_EQ(Asserts_Veltrix_AutomaticAttachingTimeoutInMs.Get(), 30000);
  EXPECT_STREQ(sandbox_name.CStr(), "client");
  EXPECT_FALSE(Multiplayer_IsDedicatedServer.Get());
  EXPECT_EQ(config->cfgVersion, 1);
  EXPECT_EQ(config->header.saveMap.Length(), 13);
  EXPECT_EQ(config->header.userSaveMap.Length(), 3);
}

TEST_F(EngineVarsTest, ServerDocumentLacksTheHostedServerKeys) {
  ApplyResource(apCFG_RESOURCE_SERVER);
  using namespace apCfgVars;
  const apCFG_VAR *absent[] = {&CONFIG_Threads_AnimHierBatchWorkersCountWithDllServer,
                               &CONFIG_Threads_EngineAffinityMaskWithDllServer,
                               &CONFIG_Threads_RenderMTAffinityMaskWithDllServer};
  for (const apCFG_VAR *var : absent) {
    EXPECT_FALSE(var->IsInTree()) << var->Name();
    EXPECT_EQ(CfgDump(Value(var->Name())), "0") << var->Name();
  }
  EXPECT_TRUE(Multiplayer_IsDedicatedServer.Get());
  EXPECT_TRUE(Multiplayer_IsDedicatedServer_Engine.Get());
  EXPECT_EQ(CONFIG_Threads_LevelLoadingMTPriority.Get(), 4);
  EXPECT_FALSE(CONFIG_EnableBiReportMTInit.Get());
  EXPECT_EQ(Video_Show.Get(), 0);
  EXPECT_TRUE(ShowErrors_CrashHandlerSilentMode.Get());
  EXPECT_STREQ(GAME_CONFIG_serverIP.CStr(), "localhost");
  EXPECT_STREQ(Multiplayer_DllServerRunMode.CStr(), "dont_run");
  EXPECT_STREQ(CfgDump(Value("cfg_header.profilesPath")).c_str(), R"("profiles_dedicated_server")");
  EXPECT_EQ(apGetConfig()->header.FindSaveEntry("game"), nullptr);
  EXPECT_TRUE(apGetConfig()->header.userSaveMap.IsEmpty());
}

TEST_F(EngineVarsTest, WithoutADocumentTheCompiledInValuesFillTheTree) {
  using namespace apCfgVars;
  EXPECT_TRUE(ShowErrors_AssertCallstackOnDemand.Get());
  apCfgApplyJson(CfgParse("{}"), "empty.cfg", nullptr);
  EXPECT_EQ(ShowErrors_DumpMode.Get(), 1);
  EXPECT_EQ(CfgDump(Value("ShowErrors.DumpMode")), "1");
  ASSERT_EQ(Language_ForbiddenLocaleNames.Get().Length(), 1);
  EXPECT_STREQ(Language_ForbiddenLocaleNames.Get()[0].CStr(), "");
  EXPECT_TRUE(ShowErrors_AssertCallstackOnDemand.Get());
  EXPECT_STREQ(Telemetry_Path.CStr(), "c:\\telemetry");
  EXPECT_EQ(Log_logMaxMsgsBeforeUpdate.Get(), 1000);
  EXPECT_TRUE(Language_Language.IsDeclared());
}

}  // namespace
