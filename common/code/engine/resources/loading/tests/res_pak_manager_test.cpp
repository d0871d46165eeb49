// The pak manager: mounting in order with the last mounted winning, the
// opened-pak cache, the package list settings, the blocks registered at
// mount and served through the file-name search, and loading a pak through
// its load list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_json.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/pak/res_folder_loaders.h"
#include "engine/resources/loading/pak/res_pak_blocks.h"
#include "engine/resources/loading/pak/res_pak_load.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/pak/res_pak_settings.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "res_pak_test_util.h"
#include "res_paths_fixture.h"

namespace {

using restest::BlockBytes;
using restest::PakBytes;

std::string ReadAll(apSTREAM *s) {
  std::string out(size_t(s->GetSize()), 0);
  if (!out.empty()) s->Read(out.data(), int32_t(out.size()));
  return out;
}

class PakManagerTest : public restest::PATHS_FIXTURE {
protected:
  void SetUp() override {
    PATHS_FIXTURE::SetUp();
    manager = new resPAK_MANAGER(&search);
    manager->SetBasePath(dir.Path().c_str());
    resAddStandardPakListeners(*manager);
  }
  void TearDown() override {
    delete manager;
    resSetPakLoadListRunner(nullptr);
    resLOADER_REGISTRY::Get().Clear();
    PATHS_FIXTURE::TearDown();
  }
  void WritePak(const std::string &name, const std::vector<restest::PAK_ENTRY> &entries) {
    std::string bytes = PakBytes(entries);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(dir.Write(name, bytes));
  }
  std::string OpenText(const char *name) {
    apSTREAM *s = search.OpenFileByName(name);
    if (!s) return "<none>";
    std::string text = ReadAll(s);
    s->Release();
    return text;
  }
  // The pak FindFile names, as the pak it was found in.
  std::string Holder(const char *tag) {
    resPAK_FILE f = manager->FindFile(tag);
    if (!f.pak) return "<none>";
    std::string name = f.pak->GetName().CStr();
    f.pak->Release();
    return name.substr(name.find_last_of("\\/") + 1);
  }

  qdmtest::TempDir dir;
  fnmSEARCH search;
  resPAK_MANAGER *manager = nullptr;
};

TEST_F(PakManagerTest, LaterMountWinsAndNamesMountOnce) {
  WritePak("a.pak", {{"shared\\x.tex", "from a"}, {"only_a.tex", "a"}});
  WritePak("b.pak", {{"shared\\x.tex", "from b"}});
  fioZIP_PAK *a = manager->Mount("a.pak");
  ASSERT_NE(a, nullptr);
  fioZIP_PAK *b = manager->Mount("b.pak");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Holder("shared\\x.tex"), "b.pak");
  EXPECT_EQ(Holder("only_a.tex"), "a.pak");

  fioZIP_PAK *again = manager->Mount("a.pak");
  EXPECT_EQ(again, a);
  EXPECT_EQ(manager->MountedCount(), 2);
  again->Release();

  resPAK_FILE none = manager->FindFile("missing.tex");
  EXPECT_EQ(none.pak, nullptr);
  EXPECT_EQ(none.index, -1);
  EXPECT_EQ(CountAt(apLOG_LEVEL_TRACE, "res/loading/pak_manager"), 3);

  // Unmounting b lets a answer again; mounting b anew takes the opened pak
  // from the cache even though its file is gone.
  manager->Unmount("b.pak");
  EXPECT_EQ(Holder("shared\\x.tex"), "a.pak");
  ASSERT_TRUE(dir.Write("b.pak", "not a pak any more"));
  fioZIP_PAK *b2 = manager->Mount("b.pak");
  EXPECT_EQ(b2, b);
  EXPECT_EQ(manager->OpenedCount(), 2);
  EXPECT_EQ(Holder("shared\\x.tex"), "b.pak");
  a->Release();
  b->Release();
  b2->Release();
}

TEST_F(PakManagerTest, APakThatDoesNotOpenIsNotMountedButKeepsItsListPlace) {
  WritePak("boot.pak", {{"t", "boot"}});
  WritePak("other.pak", {{"t", "other"}});
  ASSERT_TRUE(dir.Write("broken.pak", "PK but not really"));
  resPAK_LIST_SETTINGS settings;
  settings.path = dir.Path().c_str();
  settings.boot.Add(dsSTRING("boot.pak"));
  settings.initial.Add(dsSTRING("missing.pak"));
  settings.initial.Add(dsSTRING("broken.pak"));
  settings.other.Add(dsSTRING("other.pak"));
  EXPECT_TRUE(manager->Init(settings));
  EXPECT_EQ(manager->MountedCount(), 2);
  EXPECT_EQ(manager->OpenedCount(), 2);
  ASSERT_EQ(manager->GetInitialPaks().count, 2);
  EXPECT_STREQ(manager->GetInitialPaks().names[1].CStr(), "broken.pak");
  ASSERT_EQ(manager->GetBootPaks().count, 1);
  EXPECT_EQ(manager->LookupPak("missing.pak"), nullptr);
  // Other paks are mounted after the boot ones.
  EXPECT_EQ(Holder("t"), "other.pak");
}

TEST_F(PakManagerTest, SettingsSortNamesAndRefuseMalformedLists) {
  struct CASE {
    const char *paks;
    bool ok;
    int boot, initial, other;
  };
  const CASE cases[] = {
      {R"([{"name": "b", "isBoot": true}, {"name": "i", "isInitial": true}, {"name": "o"}])", true, 1, 1, 1},
      {R"([{"name": "both", "isBoot": true, "isInitial": true}])", true, 0, 1, 0},
      {R"([{"name": "first"}, "second.pak", {"name": "third"}])", false, 0, 0, 1},
      {R"([{"name": 7}])", false, 0, 0, 0},
      {R"({"name": "x"})", false, 0, 0, 0},
  };
  for (const CASE &c : cases) {
    dsJSON_ERROR error;
    dsJSON paks = dsJSON::Parse(c.paks, &error);
    ASSERT_FALSE(error.failed) << c.paks;
    resPAK_LIST_SETTINGS s;
    EXPECT_EQ(resReadPakListSettings(dsSTRING("p"), paks, s), c.ok) << c.paks;
    EXPECT_EQ(s.boot.Length(), c.boot) << c.paks;
    EXPECT_EQ(s.initial.Length(), c.initial) << c.paks;
    EXPECT_EQ(s.other.Length(), c.other) << c.paks;
  }
  // The shipped documents' lists read as boot, initial and seven others.
  for (int32_t resourceId : {apCFG_RESOURCE_CLIENT, apCFG_RESOURCE_SERVER}) {
    ApplyEmbedded(resourceId);
    resPAK_LIST_SETTINGS shipped;
    ASSERT_TRUE(resGetPakListSettings(shipped));
    EXPECT_STREQ(shipped.path.CStr(), resourceId == apCFG_RESOURCE_CLIENT ? "..\\..\\preload\\paks"
                                                                         : "..\\..\\..\\server\\QDM\\preload\\paks");
    ASSERT_EQ(shipped.boot.Length(), 1);
    EXPECT_STREQ(shipped.boot[0].CStr(), "boot.pak");
    ASSERT_EQ(shipped.initial.Length(), 1);
    EXPECT_STREQ(shipped.initial[0].CStr(), "initial.pak");
    EXPECT_EQ(shipped.other.Length(), 7);
    EXPECT_TRUE(resLoadingCfgVars::Preload_usePaks.Get());
  }
}

TEST(PakBlocks, EntryNamesComeFromThePakName) {
  const char *cases[][3] = {
      {"..\\..\\preload\\paks\\boot.pak", "..\\..\\preload\\paks\\boot.cache_block",
       "..\\..\\preload\\paks\\boot.link_block"},
      {"boot.pak", "boot.cache_block", "boot.link_block"},
      {"levels/arena.v2.pak", "levels/arena.v2.cache_block", "levels/arena.v2.link_block"},
      {"c:arena.pak", "arena.cache_block", "arena.link_block"},
      {"noext", "noext.cache_block", "noext.link_block"},
  };
  for (auto &c : cases) {
    EXPECT_STREQ(resPakBlockEntryName(c[0], "cache_block").CStr(), c[1]);
    EXPECT_STREQ(resPakBlockEntryName(c[0], "link_block").CStr(), c[2]);
  }
  EXPECT_TRUE(resPakBlockEntryName(std::string(300, 'a').c_str(), "cache_block").IsEmpty());
}

TEST_F(PakManagerTest, BlocksAreServedFromMountToUnmount) {
  resSetAlias(resPROJECT_PATHS::Get().aliases, "ps", "psdir");
  std::string cache = BlockBytes(
      "cache_block", {{"<ps>\\a.ps", "first"}, {"<ps>/a.ps", "second"}, {"data\\empty.txt", ""}, {"c:\\data\\x.tex", "X"}},
      true);
  std::string link = BlockBytes("link_block", {{"data\\linked.txt", ""}, {"data\\missing.txt", ""}}, false);
  std::string linked(5000, 'q');
  WritePak("boot.pak", {{"boot.cache_block", cache, true},
                        {"boot.link_block", link, false},
                        {"data\\linked.txt", linked, true}});
  WritePak("plain.pak", {{"t", "x"}});

  fioZIP_PAK *pak = manager->Mount("boot.pak");
  ASSERT_NE(pak, nullptr);
  EXPECT_EQ(manager->AttachmentCount("boot.pak"), 2);
  EXPECT_EQ(OpenText("a.ps"), "second");
  EXPECT_EQ(OpenText("empty.txt"), "");
  EXPECT_EQ(OpenText("x.tex"), "X");
  dsSTRING found;
  ASSERT_TRUE(search.FindFileByName("x.tex", found));
  EXPECT_STREQ(found.CStr(), "c:\\data\\x.tex");
  EXPECT_EQ(OpenText("linked.txt"), linked);
  EXPECT_FALSE(search.FindFileByName("missing.txt", found));

  bool cacheLine = false, linkLine = false;
  for (const CapturedRecord &r : Logged()) {
    cacheLine |= r.level == apLOG_LEVEL_MESSAGE && r.category == "res/loading/pak" &&
                 r.text == "Cache block 'boot.cache_block' successfully loaded from pak 'boot.pak'";
    linkLine |= r.level == apLOG_LEVEL_MESSAGE && r.category == "res/loading/pak" &&
                r.text == "Link block 'boot.link_block' successfully loaded from pak 'boot.pak'";
  }
  EXPECT_TRUE(cacheLine);
  EXPECT_TRUE(linkLine);

  // A pak without blocks attaches nothing.
  fioZIP_PAK *plain = manager->Mount("plain.pak");
  EXPECT_EQ(manager->AttachmentCount("plain.pak"), 0);
  manager->Unmount("plain.pak");
  EXPECT_EQ(manager->AttachmentCount("boot.pak"), 2);

  // A stream opened before the unmount stays readable after it.
  apSTREAM *kept = search.OpenFileByName("a.ps");
  ASSERT_NE(kept, nullptr);
  manager->Unmount("boot.pak");
  EXPECT_EQ(manager->AttachmentCount("boot.pak"), 0);
  EXPECT_EQ(search.CacheCount(), 0);
  EXPECT_EQ(OpenText("a.ps"), "<none>");
  EXPECT_EQ(ReadAll(kept), "second");
  kept->Release();
  pak->Release();
  plain->Release();
  resRemoveAlias(resPROJECT_PATHS::Get().aliases, "ps");
}

TEST_F(PakManagerTest, DamagedBlocksAreCheckedBeforeUse) {
  // An entry whose range leaves the blob is left out; the rest is served.
  std::string cache = BlockBytes("cache_block", {{"good.txt", "good"}, {"bad.txt", "bad"}}, true);
  std::string truncated = cache.substr(0, cache.size() - 2);  // "bad" loses its end
  WritePak("one.pak", {{"one.cache_block", truncated}});
  // An index that claims more entries than it holds is not used at all.
  std::string huge = BlockBytes("cache_block", {}, false);
  huge.replace(huge.size() - 4, 4, std::string("\xff\xff\xff\x0f", 4));
  WritePak("two.pak", {{"two.cache_block", huge}});

  fioZIP_PAK *one = manager->Mount("one.pak");
  fioZIP_PAK *two = manager->Mount("two.pak");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(OpenText("good.txt"), "good");
  EXPECT_EQ(OpenText("bad.txt"), "<none>");
  EXPECT_EQ(manager->AttachmentCount("two.pak"), 0);
  EXPECT_GE(CountAt(apLOG_LEVEL_ERROR, "res/loading/pak"), 3);
  one->Release();
  two->Release();
}

// What the recording runner saw.
struct RUN {
  std::string list;
  std::string tag;
  std::string contextName;
  bool packed = false;
  fioZIP_PAK *pak = nullptr;
};
std::vector<RUN> gRuns;

int32_t RecordingRunner(apSTREAM *list, const resLOAD_CONTEXT &context, resSERVICE_SET *services, dsSTRING &) {
  RUN run;
  run.list = ReadAll(list);
  run.tag = context.tag.CStr();
  const resPATH_CONTEXT *paths = resGetPathContext(services);
  if (paths) {
    run.contextName = paths->texts[0].CStr();
    run.packed = paths->flags[resPATH_FLAG_PACKED] != 0;
    run.pak = paths->GetPak();
  }
  gRuns.push_back(run);
  return 0;
}

TEST_F(PakManagerTest, LoadingRunsTheLoadListAndAFailingPakLetsTheRestLoad) {
  gRuns.clear();
  WritePak("boot.pak", {{"pak.load_list", "boot commands", true}});
  WritePak("nolist.pak", {{"t", "x"}});
  WritePak("initial.pak", {{"pak.load_list", "initial commands"}});
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(registry.Put(manager));
  resPAK_LIST_SETTINGS settings;
  settings.path = dir.Path().c_str();
  settings.boot.Add(dsSTRING("boot.pak"));
  settings.boot.Add(dsSTRING("nolist.pak"));
  settings.boot.Add(dsSTRING("unopened.pak"));
  settings.initial.Add(dsSTRING("initial.pak"));
  manager->Init(settings);
  resRegisterPakLoaders(registry);
  resSetPakLoadListRunner(RecordingRunner);

  EXPECT_EQ(resLoadStartupPaks(registry, nullptr), 2);
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[0].list, "boot commands");
  EXPECT_EQ(gRuns[0].tag, "boot.pak");
  EXPECT_EQ(gRuns[0].contextName, "boot.pak");
  EXPECT_TRUE(gRuns[0].packed);
  EXPECT_NE(gRuns[0].pak, nullptr);
  EXPECT_EQ(gRuns[1].list, "initial commands");

  int cantLoad = 0;
  for (const CapturedRecord &r : Logged())
    if (r.category == "res/loading/pak" && r.level == apLOG_LEVEL_ERROR &&
        r.text.rfind("Can't load pak '", 0) == 0) {
      ++cantLoad;
      EXPECT_TRUE(r.text.find("nolist.pak': ") != std::string::npos ||
                  r.text == "Can't load pak 'unopened.pak': the pak is not mounted")
          << r.text;
    }
  EXPECT_EQ(cantLoad, 2);
  EXPECT_EQ(resLOADER_REGISTRY::Get().GetLastErrorMessage().Find("pak.load_list wasn't found") >= 0, true);

  // Without a runner a pak load is an error, never a silent success.
  resSetPakLoadListRunner(nullptr);
  fioZIP_PAK *boot = manager->LookupPak("boot.pak");
  EXPECT_FALSE(resPakLoad(boot, "boot.pak", nullptr));
  boot->Release();
  resUnregisterPakLoaders();
  EXPECT_EQ(resLOADER_REGISTRY::Get().Find("pak"), nullptr);
  manager = nullptr;  // the registry owns it
}

TEST_F(PakManagerTest, EngineInitMountsTheConfiguredPaks) {
  WritePak("boot.pak", {{"t", "boot"}});
  WritePak("initial.pak", {{"t", "initial"}});
  std::string document = R"({"Preload": {"usePaks": true, "pathPaks": ")" + restest::JsonPath(dir.Path()) +
                         R"(", "paks": [{"name": "initial.pak", "isInitial": true}, {"name": "boot.pak", "isBoot": true}]}})";
  ApplyText(document);
  {
    apSERVICE_REGISTRY registry;
    ASSERT_TRUE(registry.Put(manager));
    ASSERT_TRUE(resPaksEngineInit(registry));
    EXPECT_EQ(manager->MountedCount(), 2);
    EXPECT_EQ(Holder("t"), "initial.pak");  // boot first, initial after it
    EXPECT_NE(resLOADER_REGISTRY::Get().Find("desc_block"), nullptr);
    resPaksEngineShutdown(registry);
    EXPECT_EQ(manager->MountedCount(), 0);
  }
  manager = nullptr;

  ApplyText(R"({"Preload": {"usePaks": true, "paks": ["boot.pak"]}})");
  apSERVICE_REGISTRY registry;
  EXPECT_FALSE(resPaksEngineInit(registry));
}

TEST(FolderLoaders, SeventeenTypesRegisterAndUnreadTypesFailLoudly) {
  resLOADER_REGISTRY::Get().Clear();
  resRegisterFolderLoaders();
  EXPECT_EQ(resLOADER_REGISTRY::Get().LoaderCount(), 17);
  resLOAD_CONTEXT context;
  EXPECT_EQ(resLOADER_REGISTRY::Get().Find("geom_dbg")->Load(context, nullptr, nullptr), 0);
  resLOADER *tpl = resLOADER_REGISTRY::Get().Find("tpl");
  // Templates are read into the global scene: without one the load fails.
  EXPECT_NE(tpl->Load(context, nullptr, nullptr), 0);
  EXPECT_NE(tpl->lastErrorMessage.Find("scene"), -1);
  // A level list waits for the level module's reader in the same way.
  resLOADER *classes = resLOADER_REGISTRY::Get().Find("class_list");
  EXPECT_NE(classes->Load(context, nullptr, nullptr), 0);
  EXPECT_NE(classes->lastErrorMessage.Find("class_list"), -1);
  resLOADER_REGISTRY::Get().Clear();
}

}  // namespace
