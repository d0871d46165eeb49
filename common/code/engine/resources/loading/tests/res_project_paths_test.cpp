// Project paths: folders and aliases from the configuration, the folder
// plugins it makes, scene aliases, and the naming of files to load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/fio/fs/fio_filesystem_os.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "res_paths_fixture.h"
#include "testing/test_temp_dir.h"

namespace {

using restest::Engine;
using restest::Lower;

const resALIAS_RECORD *FindRecord(const resALIAS_TABLE &table, const char *alias) {
  for (const resALIAS_RECORD &r : table.Records())
    if (r.alias == alias) return &r;
  return nullptr;
}

class ProjectPathsTest : public restest::PATHS_FIXTURE {};

TEST_F(ProjectPathsTest, DefaultsOfTheEmbeddedDocumentsGiveTheElevenAliases) {
  for (int32_t resourceId : {apCFG_RESOURCE_CLIENT, apCFG_RESOURCE_SERVER}) {
    SCOPED_TRACE(resourceId);
    qdmtest::TempDir sandbox;
    apSandboxSetFolder(sandbox.Path().c_str());
    ApplyEmbedded(resourceId);
    resPROJECT_PATHS paths;  // its plugins go to the process-wide search and leave with it
    paths.Init();
    ASSERT_TRUE(paths.initialised);
    EXPECT_STREQ(paths.common.CStr(), "..\\..\\..\\common");
    EXPECT_STREQ(paths.project.CStr(), "..\\..");
    EXPECT_STREQ(paths.gfx.CStr(), "..\\..\\prebuild\\swf");
    EXPECT_STREQ(paths.strings.CStr(), "..\\..\\prebuild\\texts");
    EXPECT_STREQ(paths.resourcesCommon.CStr(), "..\\..\\..\\common\\prebuild\\resources");

    struct {
      const char *alias, *folder;
      bool searchable, everyPlugin;
    } expected[] = {
        {"common", "..\\..\\..\\common", false, false},
        {"project", "..\\..", false, false},
        {"ps", "..\\..\\prebuild\\ps", true, false},
        {"ps_common", "..\\..\\..\\common\\prebuild\\ps", true, false},
        {"textures", "..\\..\\prebuild\\textures", true, false},
        {"database", "..\\..\\prebuild\\database", true, true},
        {"gfx", "..\\..\\prebuild\\swf", true, false},
        {"strings", "..\\..\\prebuild\\texts", true, false},
        {"video", "..\\..\\prebuild\\video", true, false},
        {"resources", "..\\..\\prebuild\\resources", false, false},
        {"resources_common", "..\\..\\..\\common\\prebuild\\resources", false, false},
    };
    ASSERT_EQ(paths.aliases.Records().Length(), 11);
    for (int32_t i = 0; i < 11; ++i) {
      const resALIAS_RECORD &r = paths.aliases.Records()[i];
      EXPECT_STREQ(r.alias.CStr(), expected[i].alias);
      EXPECT_STREQ(r.folder.CStr(), expected[i].folder) << expected[i].alias;
      EXPECT_EQ(r.searchable, expected[i].searchable) << expected[i].alias;
      EXPECT_EQ(r.everyPlugin, expected[i].everyPlugin) << expected[i].alias;
    }
    // One "default" plugin over 18 folders, one "ignoreTpl" over the database.
    ASSERT_EQ(paths.plugins.Length(), 2);
    EXPECT_EQ(paths.plugins[0]->Roots().Length(), 18);
    EXPECT_EQ(paths.plugins[0]->Filter(), nullptr);
    EXPECT_NE(paths.plugins[1]->Filter(), nullptr);
    EXPECT_TRUE(fnmGetSearch()->IsRegistered(paths.plugins[0]));
    bool sandboxRoot = false;
    for (const dsSTRING &root : paths.plugins[0]->Roots())
      sandboxRoot |= std::string(root.CStr()) == sandbox.Path() + "\\UserConfigs\\";
    EXPECT_TRUE(sandboxRoot) << "<sandbox> stands for the sandbox folder";
  }
}

TEST_F(ProjectPathsTest, StartupScansConfiguredPluginsAndResolvesCaseThroughTheSearch) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("sandbox/UserConfigs/Keys.CFG", "keys"));
  ASSERT_TRUE(dir.Write("db/chars/Hero.Tpl/body.tpl_data", "tpl"));
  ASSERT_TRUE(dir.Write("db/chars/sword.desc", "sword"));
  ASSERT_TRUE(dir.Write("ps/Light.PS", "light"));
  apSandboxSetFolder((dir.Path() + "/sandbox").c_str());
  std::string db = restest::JsonPath(dir.File("db")), ps = restest::JsonPath(dir.File("ps"));
  ApplyText(R"({"Level": {"pathPS": ")" + ps + R"(", "pathDB": ")" + db +
            R"("}, "fileSearch": {"cachedFsPlugins": [)"
            R"({"type": "default", "paths": ["<sandbox>\\UserConfigs", ")" + ps + R"("]},)"
            R"({"type": "cachedZip", "paths": ["anything"]}, "not an entry",)"
            R"({"type": "ignoreTpl", "paths": [")" + db + R"("]}]}})");
  resProjectPathsStartup();
  resPROJECT_PATHS &paths = resPROJECT_PATHS::Get();
  ASSERT_EQ(paths.plugins.Length(), 2);  // the unknown type makes nothing, silently
  EXPECT_EQ(CountAt(apLOG_LEVEL_MESSAGE, "engine/startup/fnm_cache") > 0, true);
  bool scanned = false;
  for (const CapturedRecord &r : Logged()) scanned |= r.text == "Scanning file system started...";
  EXPECT_TRUE(scanned);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 1);  // the entry that is not an object

  dsSTRING found;
  EXPECT_TRUE(fnmFindFileByName("keys.cfg", found));
  // The template folder is one entry; its contents are not listed.
  EXPECT_TRUE(fnmFindFileByName("hero.tpl", found));
  EXPECT_FALSE(fnmFindFileByName("body.tpl_data", found));
  // Searchable aliases find files by name below their folder.
  dsSTRING light = resResolveAliases("<ps>:light.ps", nullptr, false);
  EXPECT_EQ(Lower(light.CStr()), Lower(Engine(dir.File("ps/Light.PS"))));

  // An open that misses asks the search for the stored spelling.
  dsSTRING spelled;
  ASSERT_TRUE(fioResolveMissingPath(Engine(dir.File("ps/light.ps")).c_str(), spelled));
  EXPECT_STREQ(spelled.CStr(), Engine(dir.File("ps/Light.PS")).c_str());
  resProjectPathsShutdown();
  EXPECT_FALSE(fioResolveMissingPath(Engine(dir.File("ps/light.ps")).c_str(), spelled));
  EXPECT_EQ(paths.plugins.Length(), 0);
}

TEST_F(ProjectPathsTest, SceneAliasFollowsTheFolderAndItsKind) {
  resALIAS_TABLE table, other;
  resSetSceneAlias(table, "levels\\arena.scn\\", "");
  EXPECT_STREQ(table.GetFolder("scene").CStr(), "levels\\arena.scn");
  resSetSceneAlias(table, "templates\\door.tpl", "");
  EXPECT_STREQ(table.GetFolder("tpl").CStr(), "templates\\door.tpl");
  resSetSceneAlias(table, "levels\\duel", "scn", &other);
  EXPECT_STREQ(other.GetFolder("scene").CStr(), "levels\\duel");
  EXPECT_STREQ(table.GetFolder("scene").CStr(), "levels\\arena.scn");
  resSetSceneAlias(table, "", "scn");
  EXPECT_TRUE(table.GetFolder("scene").IsEmpty());
  EXPECT_EQ(FindRecord(table, "scene"), nullptr);
  EXPECT_NE(FindRecord(table, "tpl"), nullptr);
}

// Scene folders on disk, known to the process-wide search through a plugin
// of their own, as the level system registers one for its folder.
class SceneFolderTest : public restest::PATHS_FIXTURE {
protected:
  void SetUp() override {
    PATHS_FIXTURE::SetUp();
    ApplyText(R"({"Debug": {"DscFileName": "debug.dsc", "DscFileNameServer": "debug_server.dsc"},)"
              R"( "Multiplayer": {"IsDedicatedServer": false, "IsServerScene": false}})");
    ASSERT_TRUE(dir.Write("levels/arena.scn/debug.dsc", "client"));
    ASSERT_TRUE(dir.Write("levels/duel.scn/debug.dsc", "client"));
    ASSERT_TRUE(dir.Write("levels/duel.scn/debug_server.dsc", "server"));
    ASSERT_TRUE(dir.Write("levels/door.tpl/body.tpl_data", "tpl"));
    ASSERT_TRUE(dir.Write("levels/door.tpl/debug.dsc", "tpl"));
    ASSERT_TRUE(dir.Write("levels/lone.txt", "lone"));
    fnmGetSearch()->Register(&plugin, fnmFolderPluginPriority());
    dsARRAY<dsSTRING> roots;
    roots.Add(dir.Path().c_str());
    plugin.SetRootsAndScan(roots, true, false);
    levels = Lower(Engine(dir.File("levels")));
  }
  void TearDown() override {
    fnmGetSearch()->Unregister(&plugin);
    PATHS_FIXTURE::TearDown();
  }
  std::string Load(const char *name, const char *sceneFolder) {
    resALIAS_TABLE table;
    resSetSceneAlias(table, (levels + "\\" + sceneFolder).c_str(), "");
    return Lower(resResolveForLoading(name, &table, false).CStr());
  }
  qdmtest::TempDir dir;
  fnmFOLDER_PLUGIN plugin;
  std::string levels;
};

TEST_F(SceneFolderTest, AFolderResolvesToItsDescriptionFile) {
  EXPECT_EQ(Load("<scene>", "arena.scn"), levels + "\\arena.scn\\debug.dsc");
  EXPECT_EQ(Load("<tpl>", "door.tpl"), levels + "\\door.tpl\\debug.dsc");
  // A name that climbs out of its alias's folder resolves to nothing.
  EXPECT_EQ(Load("<scene>\\..\\lone.txt", "arena.scn"), "");
  // Not a folder: the resolved path as it is.
  resALIAS_TABLE table;
  resSetAlias(table, "lv", levels.c_str());
  EXPECT_EQ(Lower(resResolveForLoading("<lv>\\lone.txt", &table, false).CStr()), levels + "\\lone.txt");

  // On a dedicated server a scene takes the server's file, and falls back
  // to the plain one where the folder has no server file.
  ASSERT_TRUE(apGetConfig()->SetBool("Multiplayer.IsDedicatedServer", true));
  EXPECT_EQ(Load("<scene>", "duel.scn"), levels + "\\duel.scn\\debug_server.dsc");
  EXPECT_EQ(Load("<scene>", "arena.scn"), levels + "\\arena.scn\\debug.dsc");
  EXPECT_EQ(Load("<tpl>", "door.tpl"), levels + "\\door.tpl\\debug.dsc");
  ASSERT_TRUE(apGetConfig()->SetBool("Multiplayer.IsDedicatedServer", false));
  ASSERT_TRUE(apGetConfig()->SetBool("Multiplayer.IsServerScene", true));
  EXPECT_EQ(Load("<scene>", "duel.scn"), levels + "\\duel.scn\\debug_server.dsc");
}

TEST_F(SceneFolderTest, ADescriptionNameThatLeavesTheFolderIsNotUsed) {
  ASSERT_TRUE(apGetConfig()->SetString("Debug.DscFileName", "..\\lone.txt"));
  EXPECT_EQ(Load("<scene>", "arena.scn"), levels + "\\arena.scn\\debug.dsc");
  EXPECT_GE(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 1);
}

TEST_F(ProjectPathsTest, AliasedNamesOfFiles) {
  // Every folder set: an alias of an empty folder would prefix any path.
  ApplyText(R"({"Level": {"pathPS": "data\\PS", "pathCommonPS": "common\\prebuild\\PS", "pathDB": "data\\db",)"
            R"( "pathResources": "data\\res", "pathCommonResources": "common\\res"},)"
            R"( "TexPath": {"Path": "data\\tex"}, "UI": {"GfxPath": "data\\swf"},)"
            R"( "Language": {"stringsPath": "data\\texts\\"}, "CONFIG": {"PathToVIDEO": "data\\video\\"},)"
            R"( "Debug": {"DscFileName": "debug.dsc"}})");
  resPROJECT_PATHS::Get().Init();
  struct {
    const char *path;
    bool keepFolders;
    const char *name;
  } cases[] = {
      {"data\\PS\\presets\\Night\\sky.ps", false, "<ps>\\presets\\night\\sky.ps"},
      {"data/tex/walls/Brick.td", false, "<textures>:brick.td"},
      {"data\\tex\\walls\\brick.pct", false, "<textures>\\walls\\brick.pct"},
      {"data\\tex\\walls\\brick.td", true, "<textures>\\walls\\brick.td"},
      {"data\\PS\\scripts\\ai.kvl", false, "<ps>\\scripts\\ai.kvl"},
      {"levels\\arena.scn\\DEBUG.DSC", false, "levels\\arena.scn"},
      {"elsewhere\\file.txt", false, "elsewhere\\file.txt"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(resMakeAliasedName(c.path, nullptr, c.keepFolders).CStr(), c.name) << c.path;
  EXPECT_STREQ(resMakeAliasedNameOf("<textures>\\walls\\brick.td").CStr(), "<textures>:brick.td");
}

TEST_F(ProjectPathsTest, AliasedNamesStayInsideTheirFolder) {
  ApplyText(R"({"Level": {"pathPS": "data\\PS"}})");
  resPROJECT_PATHS::Get().Init();
  EXPECT_STREQ(resResolveAliases("<ps>\\a\\..\\b.ps", nullptr, true).CStr(), "");
  EXPECT_STREQ(resResolveAliases("<ps>:..\\..\\secret", nullptr, true).CStr(), "");
  EXPECT_STREQ(resResolveAliases("<ps>\\c:\\secret", nullptr, true).CStr(), "");
  EXPECT_STREQ(resResolveAliases("<ps>\\sub\\b.ps", nullptr, true).CStr(), "data\\ps\\sub\\b.ps");
  EXPECT_STREQ(resResolveAliases("<ps>:b.ps", nullptr, true).CStr(), "data\\ps\\b.ps");
}

TEST(ProjectPathsContext, CopiesTheProjectAliasesAndHoldsItsPak) {
  resPATH_CONTEXT context;
  EXPECT_FALSE(context.IgnoreMissing());
  EXPECT_EQ(context.GetPak(), nullptr);
  resSetAlias(context.aliases, "scene", "levels\\arena.scn");
  EXPECT_TRUE(resPROJECT_PATHS::Get().aliases.GetFolder("scene").IsEmpty());

  fioZIP_PAK *pak = new fioZIP_PAK;
  context.SetPak(pak);
  context.SetIgnoreMissing(true);
  {
    resPATH_CONTEXT copy(context);
    EXPECT_EQ(copy.GetPak(), pak);
    EXPECT_EQ(pak->GetRefCount(), 3);
    EXPECT_TRUE(copy.IgnoreMissing());
    EXPECT_STREQ(copy.aliases.GetFolder("scene").CStr(), "levels\\arena.scn");
  }
  EXPECT_EQ(pak->GetRefCount(), 2);
  context.SetPak(nullptr);
  EXPECT_EQ(pak->GetRefCount(), 1);
  pak->Release();
}

}  // namespace
