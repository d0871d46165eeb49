// A level's lists: the registry of listed resources and its reports, the
// "lsa" loader preloading through the loading rules, the list and texture
// loaders, and the level texture sets.
#include "engine/resources/loading/levellists/res_lsa.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/tests/fio_pak_test_util.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/levellists/res_level_loaders.h"
#include "engine/resources/loading/levellists/res_level_services.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "res_pak_test_util.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

std::vector<std::string> gLoads;

class NOOP_LOADER : public resLOADER {
public:
  resREAD_RANGE GetReadRange(resSERVICE_SET *) override { return resREAD_RANGE{0, 0}; }
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *, resSERVICE_SET *) override {
    gLoads.push_back(context.tag.CStr());
    return 0;
  }
};

class TEXTURES : public resTEXTURE_SERVICE {
public:
  void *GetTexture(const char *name, uint32_t flags) override {
    requests.push_back(std::string(name) + "/" + std::to_string(flags));
    return refuse ? nullptr : this;
  }
  bool IsFilled(void *) override { return filled; }
  void ReadTextureData(void *, apSTREAM *) override { ++reads; }
  void SetLevelTextures(const resTEXTURE_NAME_SET &names) override {
    level.clear();
    for (auto it = names.begin(); it != names.end(); ++it) {
      level.insert(it.Key().CStr());
      EXPECT_EQ(it.Value(), 255);
    }
    ++handed;
  }
  void ReadMipConfig(apSTREAM *) override { ++mipConfigs; }
  std::vector<std::string> requests;
  std::set<std::string> level;
  bool refuse = false, filled = false;
  int reads = 0, handed = 0, mipConfigs = 0;
};

class LIST : public resLEVEL_LIST_READER {
public:
  void Clear() override { content.clear(); }
  bool Read(apSTREAM *stream) override {
    content.assign(size_t(stream->GetSize() - stream->GetPosition()), '\0');
    if (!content.empty()) stream->Read(content.data(), int32_t(content.size()));
    return true;
  }
  std::string content = "before";
};

int gDefragments = 0;

apSTREAM *StreamOf(const std::string &text) {
  apMEM_STREAM *s = new apMEM_STREAM("in");
  s->Create(int32_t(text.size() + 1), apSTREAM_WRITE | apSTREAM_READ);
  if (!text.empty()) s->Write(text.data(), int32_t(text.size()));
  s->SeekTo(0);
  return s;
}

psSECTION Sheet(const std::string &text) {
  psSECTION s;
  dsSTRING error;
  EXPECT_TRUE(psParseAndReport(s, dsSTRING(text.c_str()), &error, dsARRAY<dsSTRING>(), nullptr)) << error.CStr();
  return s;
}

class LevelListsTest : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    resLsaReset();
    gLoads.clear();
    gDefragments = 0;
    resSetTextureService(&textures);
    resSetMemoryDefragmenter([] { ++gDefragments; });
  }
  void TearDown() override {
    resLsaReset();
    resSetTextureService(nullptr);
    resSetMemoryDefragmenter(nullptr);
    for (const char *t : {"cd_list", "dom_list", "class_list", "light_probe"}) resSetLevelListReader(t, nullptr);
    resLOADER_REGISTRY::Get().Clear();
    resPostPreloadCallbacks().Clear();
    resPostPreloadLateCallbacks().Clear();
    resLoadingCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(false));
    resLoadingCfgVars::Preload_useReleaseDscInPaks.SetFromJson(dsJSON::MakeBool(false));
    resLoadingCfgVars::Level_pathCommonConfig.SetFromJson(dsJSON::MakeString(""));
    StartedLogFixture::TearDown();
  }
  int32_t Load(const char *type, const char *tag, const std::string &bytes, resSERVICE_SET *services,
               int32_t toolVersion = 0) {
    resLOADER *loader = resMakeLevelLoader(type);
    EXPECT_NE(loader, nullptr) << type;
    resRESOURCE header(type, toolVersion);
    resLOAD_CONTEXT context;
    context.header = &header;
    context.tag = tag;
    apSTREAM *stream = StreamOf(bytes);
    int32_t code = loader->Load(context, stream, services);
    lastError = loader->lastErrorMessage.CStr();
    stream->Release();
    delete loader;
    return code;
  }
  int Reports() { return CountAt(apLOG_LEVEL_ERROR, "res/loading/lsa"); }

  TEXTURES textures;
  std::string lastError;
};

}  // namespace

TEST_F(LevelListsTest, UnlistedResourcesAreReportedOnce) {
  resLsaAddListed("pct", "Rock");
  resLsaCheck("dds", "tree");  // not checking yet
  EXPECT_EQ(Reports(), 0);
  resLsaStartChecking();
  EXPECT_TRUE(resLsaIsChecking());
  for (int i = 0; i < 3; ++i) resLsaCheck("dds", "tree");
  resLsaCheck("pct", "rOCK");  // listed, case aside
  resLsaCheckPath("a\\b\\lc_menu.ps");
  resLsaCheckPath("x/y.td");
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(Logged().back().text, "Unable to load resource 'tree.dds'");
  EXPECT_TRUE(resLsaIsListed("pct", "ROCK"));
  EXPECT_FALSE(resLsaIsListed("dds", "rock"));
  resLsaSetLoading();
  resLsaCheck("dds", "other");
  EXPECT_EQ(Reports(), 1);

  // Names are kept in case-blind order, so any spelling is found among many.
  for (const char *n : {"b", "C", "a", "D", "e"}) resLsaAddListed("x", n);
  for (const char *n : {"A", "B", "c", "d", "E"}) EXPECT_TRUE(resLsaIsListed("x", n)) << n;
}

TEST_F(LevelListsTest, LsaLoaderPreloadsThroughTheRules) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("loading.cfg", R"(
steps: [base, level]
rules:
  - {name: tex, on: [{mask: '*.pct'}], step: level, loaders: [noop]}
  - {name: desc, on: [{mask: 'd/'}], step: base, loaders: [noop]}
functions: []
)"));
  resLoadingCfgVars::Level_pathCommonConfig.SetFromJson(dsJSON::MakeString(dir.Path().c_str()));
  resLOADER_REGISTRY::Get().Register("noop", new NOOP_LOADER);
  std::vector<std::string> order;
  resPostPreloadLateCallbacks().Add([&order] { order.push_back("late"); });
  resPostPreloadCallbacks().Add([&order] { order.push_back("first"); });

  resSERVICE_SET services;
  EXPECT_EQ(Load("lsa", "<scene>/final.lsa", "texture = [\"a/b/rock.pct\"]\ndesc = [\"d/x.desc\", \"u/skip.desc\"]\n",
                 &services),
            0);
  // Requests load in step order; names no rule takes are left alone.
  EXPECT_EQ(gLoads, (std::vector<std::string>{"d/x.desc", "a/b/rock.pct"}));
  EXPECT_EQ(textures.level, std::set<std::string>{"rock"});
  EXPECT_EQ(gDefragments, 1);
  EXPECT_TRUE(resLsaIsListed("pct", "rock"));
  EXPECT_TRUE(resLsaIsListed("desc", "skip"));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "late"}));
  // It leaves a fresh default path context behind.
  ASSERT_NE(resGetPathContext(&services), nullptr);
  EXPECT_FALSE(resGetPathContext(&services)->IgnoreMissing());
}

TEST_F(LevelListsTest, ListLoadersRefusePackBuildsAndNeedTheirReaders) {
  resSERVICE_SET services;
  EXPECT_EQ(Load("cd_list", "lvl/cd.cd_list", "data", &services), 1);
  EXPECT_EQ(lastError, "no reader for 'cd_list' lists is installed");

  LIST cd, probes;
  ASSERT_TRUE(resSetLevelListReader("cd_list", &cd));
  ASSERT_TRUE(resSetLevelListReader("light_probe", &probes));
  EXPECT_FALSE(resSetLevelListReader("pct", &cd));
  resLoadingCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(true));
  resLoadingCfgVars::Preload_useReleaseDscInPaks.SetFromJson(dsJSON::MakeBool(true));
  EXPECT_EQ(Load("cd_list", "lvl/cd.cd_list", "data", &services), 0);
  EXPECT_EQ(cd.content, "before");
  EXPECT_EQ(Logged().back().text, "Try load cd list file 'lvl/cd.cd_list' in pack build");
  resLoadingCfgVars::Preload_useReleaseDscInPaks.SetFromJson(dsJSON::MakeBool(false));
  EXPECT_EQ(Load("cd_list", "lvl/cd.cd_list", "data", &services), 0);
  EXPECT_EQ(cd.content, "data");

  EXPECT_EQ(Load("light_probe", "lvl/p.light_probe", "v3", &services, 3), 0);
  EXPECT_EQ(probes.content, "before");
  EXPECT_EQ(Load("light_probe", "lvl/p.light_probe", "v4", &services, 4), 0);
  EXPECT_EQ(probes.content, "v4");
  EXPECT_EQ(Load("light_list", "lvl/l.light_list", "x", &services), 0);
  EXPECT_EQ(Load("mml_config", "lvl/m.mml_config", "x", &services), 0);
  EXPECT_EQ(textures.mipConfigs, 1);
}

TEST_F(LevelListsTest, TextureLoaderAsksByBaseNameAndFlags) {
  resSERVICE_SET services;
  resPATH_CONTEXT paths;
  paths.flags[3] = 1;
  resSetPathContext(services, paths);
  EXPECT_EQ(Load("pct", "lvl\\tex\\sky_cube.pct", "px", &services), 0);
  EXPECT_EQ(Load("pct", "lvl/tex/sky_cubes.pct", "px", &services), 0);
  EXPECT_EQ(Load("pct", "lvl/tex/sky_cube.pct", "px", &services), 0);
  EXPECT_EQ(textures.requests,
            (std::vector<std::string>{"sky_cube/34816", "sky_cubes/32768", "sky_cube/34816"}));
  EXPECT_EQ(textures.reads, 3);
  EXPECT_TRUE(resLsaIsListed("pct", "sky_cube"));

  textures.refuse = true;
  EXPECT_EQ(Load("pct", "x/none.pct", "px", nullptr), 0);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading/texture"), 1);
  paths.option = 1;
  resSetPathContext(services, paths);
  EXPECT_EQ(Load("pct", "x/later.pct", "px", &services), 0);
  EXPECT_EQ(textures.requests.size(), 4u);

  resSetTextureService(nullptr);
  EXPECT_EQ(Load("pct", "x/none.pct", "px", nullptr), 1);
  EXPECT_EQ(lastError, "no texture manager is installed");
}

TEST_F(LevelListsTest, LevelTextureSetsFromPaksAndLists) {
  resLOAD_CMD_LIST list;
  for (const char *tag : {"textures\\rock.pct", "textures\\rock.td", "ui\\logo.PCT", "other\\rock.pct"}) {
    resLOAD_CMD c;
    c.opcode = resLOAD_TAG;
    c.args.Add(resLOAD_CMD_ARG::Text(tag));
    c.args.Add(resLOAD_CMD_ARG::Text("pct"));
    list.Add(c);
  }
  apMEM_STREAM out("list");
  out.Create(64, apSTREAM_WRITE | apSTREAM_READ);
  ASSERT_TRUE(resWriteLoadCmdList(list, &out));
  fioZIP_PAK *withList = paktest::OpenMemoryPak(restest::PakBytes({{"pak.load_list", restest::BytesOf(&out)}}));
  ASSERT_NE(withList, nullptr);
  resSetLevelTexturesFromPak(withList);
  EXPECT_EQ(textures.level, std::set<std::string>{"rock"});

  fioZIP_PAK *plain = paktest::OpenMemoryPak(restest::PakBytes({{"a\\b.pct", "x"}, {"c.dds", "y"}}));
  ASSERT_NE(plain, nullptr);
  resSetLevelTexturesFromPak(plain);
  EXPECT_EQ(textures.level, std::set<std::string>{"b"});

  resSetLevelTexturesFromList(Sheet("texture = [\"lvl/grass.pct\", \"sand\"]\n"));
  EXPECT_EQ(textures.level, (std::set<std::string>{"grass", "sand"}));
  resSetLevelTexturesFromList(psSECTION());
  EXPECT_TRUE(textures.level.empty());
  EXPECT_EQ(textures.handed, 4);
  EXPECT_EQ(gDefragments, 4);
}
