// The scene-road loaders: the folder loader's entry list and order, the
// scene loader's single read, the level-data checks, and a small scene
// folder with a template folder, written with the engine's writers, loaded
// from disk into a stand-in scene and its template found or loaded by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_array_serialization.h"
#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/fio/search/fnm_tpl_folder_filter.h"
#include "engine/resources/loading/pak/res_folder_loaders.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/scene/scn_actor_list.h"
#include "engine/resources/loading/cmdlist/res_load_cmd_builder.h"
#include "engine/resources/loading/scene/scn_scene_loaders.h"
#include "engine/resources/loading/scene/scn_tpl_loading.h"
#include "res_paths_fixture.h"
#include "scn_fixture_writer.h"
#include "testing/test_temp_dir.h"

using namespace scnfix;

namespace {

const uint8_t kSceneId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kFolderId[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

std::string WithHeader(const resRESOURCE &header, const std::string &body) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  header.WriteBinary(&s);
  s.Write(body.data(), static_cast<int32_t>(body.size()));
  return std::string(reinterpret_cast<const char *>(s.GetBuffer()), static_cast<size_t>(s.GetSize())) ;
}

// Chunk ends are positions in the file: a chunk body is written after its
// header in the same stream.
std::string WithHeader(const resRESOURCE &header, const std::function<void(scnCHUNK_WRITER &)> &write) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  header.WriteBinary(&s);
  scnCHUNK_WRITER w(s);
  write(w);
  return std::string(reinterpret_cast<const char *>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}

std::string Names(const dsARRAY<dsSTRING> &list) {
  std::string out;
  for (const dsSTRING &s : list) out += std::string(s.CStr()) + " ";
  return out;
}

OBJ Obj0(const char *name) {
  OBJ o;
  o.name = name;
  return o;
}

class SceneLoaders : public restest::PATHS_FIXTURE {
protected:
  void SetUp() override {
    PATHS_FIXTURE::SetUp();
    resLOADER_REGISTRY::Get().Clear();
    resRegisterFolderLoaders();
    scnSetGlobalScene(&scene);
    resClearLoadedNames();
  }
  void TearDown() override {
    scnSetGlobalScene(nullptr);
    scnSetSceneActorList(nullptr);
    resLOADER_REGISTRY::Get().Clear();
    resClearLoadedNames();
    PATHS_FIXTURE::TearDown();
  }
  int32_t Load(const char *type, const std::string &body, resSERVICE_SET *services, const uint8_t *id = kSceneId) {
    apMEM_STREAM s(const_cast<char *>(body.data()), static_cast<int32_t>(body.size()), apSTREAM_READ);
    resRESOURCE header(id, type, 1);
    return resLOADER_REGISTRY::Get().Load(header, &s, "<scene>\\a.lg", services);
  }
  scnSCENE_STANDIN scene;
};

}  // namespace

// The fixture: a scene folder (description, scene, level data, actors) and
// a template folder (description, template, data file), by relative path.
// The same bytes are kept in tests/data/scene_fixture, so a change of any
// writer shows as a difference there.
std::vector<std::pair<std::string, std::string>> SceneFixtureFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  // The scene folder: the description, the scene, its level data and its actors.
  resRESOURCE dsc(kFolderId, "dsc", 1);
  for (const char *l : {"<scene>\\a.scn_actors", "<scene>\\a.lg_data", "<scene>\\a.lg"}) dsc.AddLink(l, 0);
  files.emplace_back("levels/dunes.scn/debug.dsc", WithHeader(dsc, ""));
  OBJ ground = Obj0("ground"), rock = Obj0("rock");
  rock.id = 1;
  rock.hasUserProps = true;
  rock.userProps = "kind = stone";
  auto lg = [&](scnCHUNK_WRITER &w) {
    dsARRAY<psSECTION> shared;
    shared.Add(psSECTION());
    shared[0].Create();
    shared[0].SetKeyValue("glow", psMakeStringValue("1"));
    scnWriteSharedScripts(w, shared);
    w.Begin(542);
    w.Begin(542);
    w.End();
    scnWriteScriptText(w, "weather = \"dust\"\n");
    w.End();
    w.Begin(240);
    WriteGroup(w, {ground, rock});
    w.End();
    w.EndChunk();
  };
  files.emplace_back("levels/dunes.scn/a.lg", WithHeader(resRESOURCE(kSceneId, "lg", 1), lg));
  std::string data(reinterpret_cast<const char *>(kSceneId), 16);
  files.emplace_back("levels/dunes.scn/a.lg_data", WithHeader(resRESOURCE(kFolderId, "lg_data", 1), data + "GEOM"));
  scnSCENE_ACTOR_LIST actorsOut;
  actorsOut.actors.Add(scnACTOR_RECORD{"soldier", psSECTION()});
  actorsOut.named.Add(scnACTOR_RECORD{"spawn", psSECTION()});
  actorsOut.document = "soldier = { hp = 100 }\nspawn = { team = 2 }\n";
  apMEM_STREAM actorBytes;
  actorBytes.Create(0, apSTREAM_WRITE);
  scnWriteSceneActorList(actorsOut, actorBytes);
  files.emplace_back("levels/dunes.scn/a.scn_actors",
                        WithHeader(resRESOURCE(kFolderId, "scn_actors", 1),
                                   std::string(reinterpret_cast<const char *>(actorBytes.GetBuffer()),
                                               static_cast<size_t>(actorBytes.GetSize()))));

  // The template folder: a description, the template and its data file.
  resRESOURCE tplDsc(kFolderId, "dsc", 1);
  tplDsc.AddLink("<tpl>\\crate.tpl", 0);
  tplDsc.AddLink("<tpl>\\tpl_data", 0);
  files.emplace_back("db/crate.tpl/debug.dsc", WithHeader(tplDsc, ""));
  TPL t;
  OBJ body = Obj0("body"), lid = Obj0("lid"), glass = Obj0("glass");
  body.flags = 0x8;
  lid.id = 1;
  lid.parent = 0;
  lid.hasUserProps = true;
  lid.userProps = "visibility_occluder = 1";
  glass.id = 2;
  glass.vertices = 4;
  glass.setLinks = {5, 6};
  glass.source = 0;
  body.vertices = 8;
  t.objects = {body, lid, glass};
  t.textures = {"wood"};
  t.boneCount = 2;
  t.hasBox = true;
  auto tplBytes = [&](scnCHUNK_WRITER &w) { WriteTemplate(w, t); };
  files.emplace_back("db/crate.tpl/crate.tpl", WithHeader(resRESOURCE(kFolderId, "tpl", 1), tplBytes));
  files.emplace_back("db/crate.tpl/tpl_data", WithHeader(resRESOURCE(kFolderId, "tpl_data", 1), ""));

  return files;
}

TEST_F(SceneLoaders, FolderEntriesAndTheirOrder) {
  struct CASE {
    const char *type;
    int32_t toolVersion;
    std::vector<const char *> links;
    const char *expected;
  } cases[] = {
      {"dsc", 1, {"<scene>\\a.lg_data", "<scene>\\a.lg", "<scene>\\x.tex", "<scene>\\a.lg_update", "other\\b.lg"},
       "<scene>\\a.lg_update <scene>\\a.lg <scene>\\a.lg_data <scene>\\x.tex "},
      {"dsc", 1, {"<tpl>\\b.LG", "<tpl>\\a.lg", "<tpl>\\c.geom_dbg"}, "<tpl>\\c.geom_dbg <tpl>\\b.LG <tpl>\\a.lg "},
      {"lsa", 0, {"x\\one.pct", "y\\two.lg"}, "y\\two.lg x\\one.pct "},
  };
  for (const CASE &c : cases) {
    resRESOURCE header(kFolderId, c.type, c.toolVersion);
    for (const char *l : c.links) header.AddLink(l, 0);
    dsARRAY<dsSTRING> entries;
    EXPECT_TRUE(resGetDependencies(header, entries, nullptr));
    resOrderDependencies(entries);
    EXPECT_EQ(Names(entries), c.expected);
  }
  // Other tool versions list their names in the stream.
  dsARRAY<dsSTRING> written;
  written.Add("<scene>\\z.lg_data");
  written.Add("<scene>\\z.lg");
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  dsGetArraySerializer<dsSTRING>()->Write(&written, w, nullptr);
  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ);
  dsARRAY<dsSTRING> entries;
  EXPECT_TRUE(resGetDependencies(resRESOURCE(kFolderId, "dsc", 2), entries, &r));
  resOrderDependencies(entries);
  EXPECT_EQ(Names(entries), "<scene>\\z.lg <scene>\\z.lg_data ");
  // A list cut short is refused whole.
  apMEM_STREAM cut(w.GetBuffer(), static_cast<int32_t>(w.GetSize()) - 3, apSTREAM_READ);
  EXPECT_FALSE(resGetDependencies(resRESOURCE(kFolderId, "dsc", 2), entries, &cut));
  EXPECT_TRUE(entries.IsEmpty());

  // A folder whose header has no id fails before loading anything.
  uint8_t zero[16] = {};
  resSERVICE_SET services;
  EXPECT_EQ(Load("dsc", "", &services, zero), 1);
  EXPECT_NE(resLOADER_REGISTRY::Get().GetLastErrorMessage().Find("Failed to read header for folder"), -1);
}

TEST_F(SceneLoaders, SceneIsReadOnceAndUpdatesStillApply) {
  std::string body = Bytes([](scnCHUNK_WRITER &w) {
    w.Begin(240);
    WriteObject(w, OBJ{});
    w.End();
    w.EndChunk();
  });
  resSERVICE_SET services;
  ASSERT_EQ(Load("lg", body, &services), 0);
  EXPECT_EQ(std::memcmp(scene.id, kSceneId, 16), 0);
  EXPECT_EQ(scene.staticObjects.Count(), 1);
  EXPECT_EQ(scene.levelInits, 1);
  ASSERT_NE(services.Get<scnSCENE_FILE_SERVICE>(), nullptr);

  // An update (base id of another scene) is read, then applied by the next
  // "lg" load, which reads nothing: a damaged body is never looked at.
  std::string update(16, '\x7f');
  update += "changes";
  ASSERT_EQ(Load("lg_update", update, &services), 0);
  ASSERT_EQ(Load("lg", "garbage", &services), 0);
  EXPECT_EQ(scene.staticObjects.Count(), 1);
  EXPECT_EQ(scene.updatesApplied, 1);
  EXPECT_EQ(CountAt(apLOG_LEVEL_WARNING, "engine/scene_update"), 1);
  EXPECT_EQ(scene.levelInits, 2);
  resLEVEL_INIT_SUPPRESSION *suppress = new resLEVEL_INIT_SUPPRESSION();
  suppress->object = &scene;
  services.Set(suppress);
  suppress->Release();
  ASSERT_EQ(Load("lg", "", &services), 0);
  EXPECT_EQ(scene.levelInits, 2);
}

TEST_F(SceneLoaders, LevelDataIsCheckedAgainstTheScene) {
  std::memcpy(scene.id, kSceneId, 16);
  scene.name = "levels\\dunes.scn";
  resLOADER *loader = resLOADER_REGISTRY::Get().Find("lg_data");
  resSERVICE_SET services;
  std::string other(16, '\x01');
  EXPECT_EQ(Load("lg_data", other + "geometry", &services), 1);  // another scene's data
  EXPECT_EQ(scene.levelData.Length(), 0);
  EXPECT_EQ(Load("lg_data", "short", &services), 1);
  std::string good(reinterpret_cast<const char *>(kSceneId), 16);
  EXPECT_EQ(Load("lg_data", good + "geometry", &services), 0);
  EXPECT_EQ(scene.levelData.Length(), 8);
  EXPECT_EQ(loader->GetReadRange(&services).size, -1);
  // Buffers already bound are kept; with a stream layout that is a failure.
  EXPECT_EQ(Load("lg_data", good + "other data", &services), 0);
  EXPECT_EQ(scene.levelData.Length(), 8);
  scene.levelLayout.Resize(4);
  EXPECT_EQ(Load("lg_data", good + "other data", &services), 1);
  scene.levelLayout.Clear();

  // Preloading: the load only logs; after the preload nothing is read.
  resPRELOAD_INFO *info = new resPRELOAD_INFO();
  info->preloading = 1;
  services.Set(info);
  info->Release();
  scene.levelData.Clear();
  EXPECT_EQ(Load("lg_data", "", &services), 0);
  EXPECT_EQ(scene.levelData.Length(), 0);
  info->preloading = 0;
  info->preloaded = 1;
  info->sceneName = "dunes";
  info->data.Resize(3);
  resPATH_CONTEXT paths;
  paths.texts[1] = "<scene>\\dunes.lg_data";
  resSetPathContext(services, paths);
  EXPECT_EQ(loader->GetReadRange(&services).size, 0);
  EXPECT_EQ(Load("lg_data", "", &services), 0);
  EXPECT_EQ(scene.levelData.Length(), 3);
}

TEST_F(SceneLoaders, MaterialCacheIsReadOnlyWhenSwitchedOn) {
  struct CACHE : resMATERIAL_CACHE_SERVICE {
    void ReadTextureDescriptions(apSTREAM *) override { order += "t"; }
    bool ReadMaterialBlock(apSTREAM *) override { order += "m"; return materialsOk; }
    bool ReadCacheDatabase(apSTREAM *) override { order += "d"; return true; }
    bool HasCacheDatabase() const override { return true; }
    void *FindCacheEntry(const char *) override { return nullptr; }
    std::string order;
    bool materialsOk = true;
  } cache;
  resSetMaterialCacheService(&cache);
  resSERVICE_SET services;
  EXPECT_EQ(Load("mtlcache", "x", &services), 0);
  EXPECT_EQ(cache.order, "");
  resSceneCfgVars::Preload_useMtlCache.SetFromJson(dsJSON::MakeBool(true));
  EXPECT_EQ(Load("mtlcache", "x", &services), 0);
  EXPECT_EQ(cache.order, "tmd");
  cache.materialsOk = false;
  EXPECT_EQ(Load("mtlcache", "x", &services), 1);
  resSceneCfgVars::Preload_useMtlCache.SetFromJson(dsJSON::MakeBool(false));
  resSetMaterialCacheService(nullptr);
}

TEST_F(SceneLoaders, SceneAndTemplateFoldersLoadIntoTheStandInScene) {
  qdmtest::TempDir dir;
  for (const auto &f : SceneFixtureFiles()) ASSERT_TRUE(dir.Write(f.first, f.second));
  fnmFOLDER_PLUGIN plugin(new fnmTPL_FOLDER_FILTER(false));
  fnmGetSearch()->Register(&plugin, fnmFolderPluginPriority());
  dsARRAY<dsSTRING> roots;
  roots.Add(dir.Path().c_str());
  plugin.SetRootsAndScan(roots, true, true);

  scnSCENE_ACTOR_LIST actors;
  scnSetSceneActorList(&actors);
  resSERVICE_SET services;
  int32_t loaded = resLOADER_REGISTRY::Get().LoadFile(dir.File("levels/dunes.scn").c_str(), &services, false, nullptr);
  EXPECT_EQ(loaded, 0) << resLOADER_REGISTRY::Get().GetLastErrorMessage().CStr();
  EXPECT_EQ(std::memcmp(scene.id, kSceneId, 16), 0);
  EXPECT_STREQ(scene.script.GetString("weather", "").CStr(), "dust");
  EXPECT_EQ(scene.staticObjects.Count(), 2);
  EXPECT_STREQ(scene.staticObjects.Get(1)->userProps.CStr(), "kind = stone");
  EXPECT_EQ(scene.sharedScripts.Length(), 1);
  EXPECT_EQ(scene.levelInits, 1);
  EXPECT_EQ(scene.levelData.Length(), 4);  // lg_data came after lg and matched its id
  ASSERT_EQ(actors.actors.Length(), 1);
  EXPECT_EQ(actors.actors[0].section.GetInt("hp", 0), 100);
  EXPECT_EQ(actors.named[0].section.GetInt("team", 0), 2);

  scnTPL_STANDIN *crate = scnFindOrLoadTpl("crate.tpl", scene, false);
  ASSERT_NE(crate, nullptr) << resLOADER_REGISTRY::Get().GetLastErrorMessage().CStr();
  EXPECT_EQ(scnFindOrLoadTpl("CRATE", scene, true), crate);
  EXPECT_EQ(scene.TemplateCount(), 1);
  EXPECT_EQ(crate->objects.Count(), 3);
  EXPECT_EQ(crate->flags & scnTPL_FLAG_COMPLETE, scnTPL_FLAG_COMPLETE);
  EXPECT_TRUE(crate->hasOccluders);
  EXPECT_EQ(crate->settings[1].visibilityFlags, scnVISIBILITY_OCCLUDER);
  EXPECT_EQ(crate->settings[0].lightingMode, 3);
  ASSERT_TRUE(crate->skeleton);
  EXPECT_EQ(crate->skeleton->skinnedObjects.Length(), 1);
  ASSERT_EQ(crate->skeleton->sharedRunStart.Length(), 3);
  EXPECT_EQ(crate->skeleton->sharedRuns.Length(), 3);  // links 5 and 6, then -1
  EXPECT_NE(crate->tplDataPath.Find("tpl_data"), -1);
  const dsARRAY<dsSTRING> *names = resGetLoadedNames("tpl");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(Names(*names), "crate ");
  EXPECT_EQ(scnFindOrLoadTpl("", scene, false), &scene.defaultTemplate);
  EXPECT_EQ(scnFindOrLoadTpl("nothing", scene, false), nullptr);

  fnmGetSearch()->Unregister(&plugin);
}

TEST_F(SceneLoaders, TemplateLoaderFindsBeforeReadingAndDropsBrokenTemplates) {
  scnTPL_STANDIN *present = scene.AllocTpl();
  present->name = "crate";
  resSERVICE_SET services;
  resPATH_CONTEXT paths;
  paths.flags[1] = 1;  // log each template
  resSetPathContext(services, paths);
  resRESOURCE header(kFolderId, "tpl", 1);
  apMEM_STREAM garbage(const_cast<char *>("xxxxxxxx"), 8, apSTREAM_READ);
  ASSERT_EQ(resLOADER_REGISTRY::Get().Load(header, &garbage, "db\\crate.tpl\\Crate.tpl", &services), 0);
  EXPECT_STREQ(present->tag.CStr(), "db\\crate.tpl\\Crate.tpl");
  EXPECT_NE(present->tplDataPath.Find("tpl_data"), -1);
  EXPECT_NE(Logged().back().text.find("Loading TPL: 'Crate'"), std::string::npos);

  apMEM_STREAM again(const_cast<char *>("xxxxxxxx"), 8, apSTREAM_READ);
  EXPECT_EQ(resLOADER_REGISTRY::Get().Load(header, &again, "db\\barrel.tpl\\barrel.tpl", &services), 1);
  EXPECT_NE(resLOADER_REGISTRY::Get().GetLastErrorMessage().Find("Failed to load template: barrel"), -1);
  EXPECT_EQ(scene.TemplateCount(), 1);  // the slot taken for it is free again
  EXPECT_EQ(scene.FindTplByName("barrel"), nullptr);

  apMEM_STREAM third(const_cast<char *>("xxxxxxxx"), 8, apSTREAM_READ);
  ASSERT_EQ(resLOADER_REGISTRY::Get().Load(header, &third, "db\\abc.tpl\\crate.tpl", &services), 0);
  EXPECT_EQ(Names(*resGetLoadedNames("tpl")), "Crate crate ");
}

// The committed fixture is what the writers make today. After a deliberate
// change of a writer, run this test with QDM_UPDATE_FIXTURES=1 to rewrite it.
TEST(SceneFixture, CommittedFilesAreWhatTheWritersMake) {
  const std::string root = QDM_TEST_DATA_DIR "/scene_fixture/";
  const bool update = std::getenv("QDM_UPDATE_FIXTURES") != nullptr;
  for (const auto &f : SceneFixtureFiles()) {
    const std::string path = root + f.first;
    if (update) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << f.second;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, f.second) << f.first;
  }
}
