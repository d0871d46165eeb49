// Saved sections: the save maps, what a section save stores, loading it back
// with its version, console-set paths and the storages.
#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"

namespace {

const char kDoc[] = R"({
  "cfg_header": {"version": 1,
                 "saveMap": {"video": "Video", "config": "CONFIG", "video2": 5},
                 "userSaveMap": {"user_settings": "UserSettings"}},
  "Video": {"Show": "on_shift", "MinWidth": 500},
  "CONFIG": {"a": 1},
  "UserSettings": {"volume": 3},
  "EpicLoginConfig": {"provider": "internal", "password": ""}
})";

class SectionsTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    storage = new MemoryStorage;
  }
  void TearDown() override {
    apCfgShutdown();
    storage->Release();
    CfgFixture::TearDown();
  }
  void Apply(const char *doc = kDoc) { apCfgApplyJson(CfgParse(doc), "game.cfg", storage); }
  MemoryStorage *storage = nullptr;
};

TEST_F(SectionsTest, SaveMapsAreSortedAndOnlyReadBesideASaveMap) {
  Apply();
  const apCFG_HEADER &header = apGetConfig()->header;
  ASSERT_EQ(header.saveMap.Length(), 2);  // the non-text member is skipped
  EXPECT_STREQ(header.saveMap[0].key.CStr(), "config");
  EXPECT_STREQ(header.saveMap[1].key.CStr(), "video");
  EXPECT_STREQ(header.FindSaveEntry("user_settings")->section.CStr(), "UserSettings");
  EXPECT_EQ(header.FindSaveEntry("nothing"), nullptr);

  apCfgShutdown();
  Apply(R"({"cfg_header": {"userSaveMap": {"user_settings": "UserSettings"}}})");
  EXPECT_TRUE(apGetConfig()->header.saveMap.IsEmpty());
  EXPECT_TRUE(apGetConfig()->header.userSaveMap.IsEmpty());
}

TEST_F(SectionsTest, SaveStoresOnlyWhatDiffersWithTheVersion) {
  apCFG_VAR_ENUM show("Video.Show", apCfgVideoShowNames, 3, 0);
  Apply();
  apGetConfig()->SetString("Video.Show", "always");
  EXPECT_EQ(show.Get(), 1);
  EXPECT_TRUE(apCfgSaveSection(apGetConfig(), "video", true));
  EXPECT_EQ(storage->saved["video"], R"({"Video":{"Show":"always"},"cfg_version":1})");
  EXPECT_TRUE(storage->lastFlag);

  // Nothing changed: Save is still called, with nothing to store.
  EXPECT_TRUE(apCfgSaveSection(apGetConfig(), "config", false));
  EXPECT_EQ(storage->saved["config"], "null");
  // A key neither map holds does nothing.
  int saves = storage->saves;
  EXPECT_FALSE(apCfgSaveSection(apGetConfig(), "nothing", false));
  EXPECT_EQ(storage->saves, saves);
}

TEST_F(SectionsTest, ConsoleSetPathsStayOutUntilTheProgramSetsThemAgain) {
  Apply();
  apCONFIG *config = apGetConfig();
  config->SetString("Video.Show", "always");
  config->SetInt("Video.MinWidth", 640);
  config->header.AddConsoleSetPath("Video.Show");
  config->header.AddConsoleSetPath("Video.Show");
  EXPECT_EQ(config->header.consoleSetPaths.Length(), 1);
  apCfgSaveSection(config, "video", false);
  EXPECT_EQ(storage->saved["video"], R"({"Video":{"MinWidth":640},"cfg_version":1})");
  config->SetString("Video.Show", "always");
  apCfgSaveSection(config, "video", false);
  EXPECT_EQ(storage->saved["video"], R"({"Video":{"Show":"always","MinWidth":640},"cfg_version":1})");
}

TEST_F(SectionsTest, VideoSectionSavesAndReloadsAcrossARestart) {
  apCFG_VAR_INT width("Video.MinWidth", 0);
  apCFG_VAR_INT volume("UserSettings.volume", 0);
  Apply();
  apGetConfig()->SetInt("Video.MinWidth", 800);
  apGetConfig()->SetInt("UserSettings.volume", 9);
  apCfgSaveSection(apGetConfig(), "video", false);
  apCfgSaveSection(apGetConfig(), "user_settings", false);

  // The next start: the document again, then the saved sections.
  apCfgShutdown();
  width.Register();
  volume.Register();
  Apply();
  EXPECT_EQ(width.Get(), 500);
  apCfgLoadSections("");  // the start-up load takes saveMap entries only
  EXPECT_EQ(width.Get(), 800);
  EXPECT_EQ(volume.Get(), 3);
  apCfgLoadSections("user_settings");
  EXPECT_EQ(volume.Get(), 9);
  EXPECT_EQ(CfgDump(Value("cfg_version")), "1");
}

TEST_F(SectionsTest, AStoredSectionOfAnotherVersionIsIgnoredAndTheSectionReset) {
  apCFG_VAR_INT width("Video.MinWidth", 0);
  Apply();
  apGetConfig()->SetInt("Video.MinWidth", 700);  // an unsaved change
  storage->saved["video"] = R"({"Video":{"MinWidth":800},"cfg_version":2})";
  apCfgLoadSections("video");
  EXPECT_EQ(width.Get(), 500);
  storage->saved["video"] = R"({"Video":{"MinWidth":800}})";  // no version: only for version 0
  apCfgLoadSections("video");
  EXPECT_EQ(width.Get(), 500);
  EXPECT_FALSE(apCfgMergeSection(CfgParse(R"({"cfg_version":"1","Video":{"MinWidth":1}})")));
  EXPECT_TRUE(apCfgMergeSection(CfgParse(R"({"cfg_version":1,"Video":{"MinWidth":1}})")));
}

TEST_F(SectionsTest, SecretsNeverReachTheSavedSection) {
  Apply(R"({"cfg_header": {"version": 1, "saveMap": {"epic": "EpicLoginConfig"}},
            "EpicLoginConfig": {"provider": "internal", "password": "", "userId": ""}})");
  apGetConfig()->SetString("EpicLoginConfig.provider", "epic");
  apGetConfig()->SetString("EpicLoginConfig.password", "hunter2");
  apGetConfig()->SetString("EpicLoginConfig.userId", "u1");
  apCfgSaveSection(apGetConfig(), "epic", false);
  EXPECT_EQ(storage->saved["epic"], R"({"EpicLoginConfig":{"provider":"epic","userId":"u1"},"cfg_version":1})");
  for (const std::string &line : Logged()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(SectionsTest, WithoutAnyStorageSavesAndLoadsAreReported) {
  apCfgApplyJson(CfgParse(kDoc), "game.cfg", nullptr);
  EXPECT_EQ(apGetConfig()->header.storage, nullptr);
  apGetConfig()->SetInt("Video.MinWidth", 1);
  apCfgSaveSection(apGetConfig(), "video", false);
  apCfgLoadSections("video");
  EXPECT_TRUE(WasLogged("No profile storage: the settings of 'video' are not saved"));
  EXPECT_TRUE(WasLogged("No profile storage: the settings of 'video' are not loaded"));

  // Once the sandbox installs its storage, registries applied without one use it.
  static MemoryStorage *made = nullptr;
  apCfgSetDefaultStorageFactory([]() -> apCFG_STORAGE * {
    made = new MemoryStorage;
    return made;
  });
  apCfgApplyJson(CfgParse(kDoc), "game.cfg", nullptr);
  apCfgSetDefaultStorageFactory(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(apGetConfig()->header.storage, made);
  apGetConfig()->SetInt("Video.MinWidth", 2);
  apCfgSaveSection(apGetConfig(), "video", false);
  EXPECT_EQ(made->saved["video"], R"({"Video":{"MinWidth":2},"cfg_version":1})");
}

}  // namespace
