// The script system's configuration keys: their values with no document, from
// the client and dedicated-server documents compiled into the program, and
// the compile mode's text.
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_config.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "testing/log_capture.h"

namespace {

class KvlCfgVars : public LogFixture {
protected:
  void SetUp() override {
    apCfgShutdown();
    Start();
    ASSERT_EQ(kvlRegisterCfgVars(), 20);
  }
  void TearDown() override {
    apCfgShutdown();
    LogFixture::TearDown();
  }
  void Apply(int32_t id) {
    apCFG_SOURCE_RESOURCE source(id, apCFG_ENCRYPTION_ZLIB);
    dsJSON doc;
    dsARRAY<dsSTRING> tags;
    ASSERT_TRUE(source.Load(doc, "game.cfg", tags));
    apCfgApplyJson(doc, "game.cfg", nullptr);
  }
};

using namespace kvlCfgVars;

TEST_F(KvlCfgVars, WithoutADocumentTheCompiledInValuesHold) {
  EXPECT_EQ(KVL_Compiler_ConfigurationMode.Get(), kvlCOMPILE_DEBUG);
  EXPECT_EQ(KVL_Runtime_StackSize.Get(), 0);
  EXPECT_FALSE(KVL_Runtime_Pools_Enabled.Get());
  EXPECT_EQ(KVL_Runtime_Pools_MaxSize.Get(), 0);
  EXPECT_FALSE(KVL_Memory_UseDefaultBucketedAllocator.Get());
  EXPECT_STREQ(CONFIG_kvlEntryPointModuleName.CStr(), "");
  EXPECT_STREQ(CONFIG_kvlEntryPointClassName.CStr(), "");
  EXPECT_STREQ(CONFIG_kvlEntryPointVariableName.CStr(), "");
  // Collision queries go through the world itself; level collision data is made inline.
  EXPECT_FALSE(Havok_Physics_UseCachedCdt.Get());
  EXPECT_FALSE(Preload_generateLevelCdtOnSeparateThread.Get());
  EXPECT_FALSE(Havok_Physics_UseRealtimeCdtTpl.Get());
}

TEST_F(KvlCfgVars, TheDocumentsGiveEveryKeyAndTheServerItsOwnPoolSizeAndEntryPoint) {
  Apply(apCFG_RESOURCE_CLIENT);
  apCONFIG *config = apGetConfig();
  for (int32_t i = 0; i < config->count; ++i) {
    EXPECT_TRUE(config->vars[i]->IsInTree()) << config->vars[i]->Name();
    EXPECT_TRUE(config->vars[i]->IsTreeValueCompatible()) << config->vars[i]->Name();
  }
  EXPECT_EQ(KVL_Compiler_ConfigurationMode.Get(), kvlCOMPILE_RETAIL);
  EXPECT_EQ(KVL_Runtime_StackSize.Get(), 1024);
  EXPECT_TRUE(KVL_Runtime_Pools_Enabled.Get());
  EXPECT_EQ(KVL_Runtime_Pools_MaxSize.Get(), 256000);
  EXPECT_TRUE(KVL_Loading_UseKVLBundle.Get());
  EXPECT_FALSE(KVL_Memory_UseDefaultBucketedAllocator.Get());
  EXPECT_EQ(KVL_Compiler_DebugInfo_MaxFilesCount.Get(), 5);
  EXPECT_STREQ(KVL_Compiler_DebugInfo_OutputDirectory.CStr(), "kvl_spdb");
  EXPECT_STREQ(Level_pathCommonKVL.CStr(), "..\\..\\..\\common\\prebuild\\PS");
  EXPECT_STREQ(Level_pathKVL.CStr(), "..\\..\\prebuild\\PS");
  EXPECT_STREQ(CONFIG_kvlEntryPointModuleName.CStr(), "main.main");
  EXPECT_STREQ(CONFIG_kvlEntryPointClassName.CStr(), "GameMain");
  EXPECT_STREQ(CONFIG_kvlEntryPointVariableName.CStr(), "main");
  EXPECT_TRUE(Havok_Physics_UseCachedCdt.Get());
  EXPECT_TRUE(Preload_generateLevelCdtOnSeparateThread.Get());
  EXPECT_FALSE(Havok_Physics_UseRealtimeCdtTpl.Get());

  Apply(apCFG_RESOURCE_SERVER);
  EXPECT_EQ(KVL_Runtime_Pools_MaxSize.Get(), 128000);
  EXPECT_STREQ(CONFIG_kvlEntryPointModuleName.CStr(), "server.server_main");
  EXPECT_STREQ(CONFIG_kvlEntryPointClassName.CStr(), "ServerMain");
  EXPECT_STREQ(CONFIG_kvlEntryPointVariableName.CStr(), "serverMain");
  EXPECT_TRUE(Havok_Physics_UseCachedCdt.Get());
  EXPECT_TRUE(Preload_generateLevelCdtOnSeparateThread.Get());
}

TEST_F(KvlCfgVars, TheCompileModeIsReadByExactNameAndWrittenBackAsTheName) {
  const struct {
    const char *text;
    int32_t mode;
  } cases[] = {{"debug", 0}, {"profile", 1}, {"retail", 2}, {"Retail", 0}, {"release", 0}, {"", 0}};
  for (const auto &c : cases) {
    KVL_Compiler_ConfigurationMode.SetFromJson(dsJSON::MakeString(c.text));
    EXPECT_EQ(KVL_Compiler_ConfigurationMode.Get(), c.mode) << c.text;
  }
  // A stored value reads back as the same mode.
  Apply(apCFG_RESOURCE_CLIENT);
  KVL_Compiler_ConfigurationMode.SetFromJson(dsJSON::MakeString("profile"));
  KVL_Compiler_ConfigurationMode.Store();
  dsSTRING stored;
  apCfgGetValue(apGetConfig(), "KVL.Compiler.ConfigurationMode").GetString(stored);
  EXPECT_STREQ(stored.CStr(), "profile");
}

}  // namespace
