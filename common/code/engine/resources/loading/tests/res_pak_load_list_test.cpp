// A package's load list run end to end: the engine's pak start-up installs
// the runner, the "pak" loader reads "pak.load_list" from the mounted pak,
// its commands read their entries through the disk queue in pak mode and
// load them in dependency order; a "desc_block" preloads the files its list
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/tests/fio_pak_test_util.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/pak/res_pak_load.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/pak/res_pak_settings.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_loading_environment.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/res_disk_queue.h"
#include "engine/resources/loading/startup/res_load_plans_startup.h"
#include "res_pak_test_util.h"
#include "res_paths_fixture.h"

namespace {

std::vector<std::string> gLoads;

// Records "tag=bytes".
class RECORDING_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    std::string bytes;
    if (stream) {
      bytes.assign(size_t(stream->GetSize() - stream->GetPosition()), '\0');
      if (!bytes.empty()) stream->Read(bytes.data(), int32_t(bytes.size()));
    }
    gLoads.push_back(std::string(context.tag.CStr()) + "=" + bytes);
    return 0;
  }
};

resLOAD_CMD Cmd(int32_t opcode, std::vector<std::string> texts, std::vector<int32_t> parents) {
  resLOAD_CMD c;
  c.opcode = opcode;
  for (const std::string &t : texts) c.args.Add(resLOAD_CMD_ARG::Text(t.c_str()));
  for (int32_t p : parents) c.parents.Add(p);
  return c;
}

std::string ListBytes(const resLOAD_CMD_LIST &list) {
  apMEM_STREAM out("pak.load_list");
  out.Create(64, apSTREAM_WRITE | apSTREAM_READ);
  EXPECT_TRUE(resWriteLoadCmdList(list, &out));
  return restest::BytesOf(&out);
}

class PakLoadListTest : public restest::PATHS_FIXTURE {
protected:
  void TearDown() override {
    resLOADER_REGISTRY::Get().SetEnvironment(nullptr);
    resLOADER_REGISTRY::Get().Clear();
    PATHS_FIXTURE::TearDown();
  }
  qdmtest::TempDir dir;
  fnmSEARCH search;
};

}  // namespace

TEST_F(PakLoadListTest, LoadListRunsThroughTheLoadersInDependencyOrder) {
  gLoads.clear();
  resLOAD_CMD_LIST list;
  list.Add(Cmd(resLOAD_START, {}, {}));
  list.Add(Cmd(resLOAD_TAG, {"data\\third.rec", "rec"}, {3}));  // a later parent: no edge
  list.Add(Cmd(resLOAD_TAG, {"data\\first.rec", "rec"}, {0}));
  list.Add(Cmd(resLOAD_TAG, {"data\\second.rec", "rec"}, {2}));  // waits for the first
  list.Add(Cmd(resLOAD_END, {}, {3}));
  ASSERT_TRUE(dir.Write("level.pak",
                        restest::PakBytes({{"pak.load_list", ListBytes(list), true},
                                           {"data\\first.rec", "one", true},
                                           {"data\\second.rec", "two"},
                                           {"data\\third.rec", "three"}})));

  apSERVICE_REGISTRY registry;
  resPAK_MANAGER *manager = new resPAK_MANAGER(&search);
  ASSERT_TRUE(registry.Put(manager));
  resLOADING_DISK_QUEUE *queue = new resLOADING_DISK_QUEUE;
  ASSERT_TRUE(registry.Put(queue));
  resLOADING_ENVIRONMENT *environment = new resLOADING_ENVIRONMENT;
  ASSERT_TRUE(registry.Put(environment));
  environment->diskQueue = queue;
  resLOADER_REGISTRY::Get().SetEnvironment(environment);
  ASSERT_TRUE(resPaksEngineInit(registry));  // installs the list runner
  ASSERT_EQ(queue->Start(true), 1);
  resLOADER_REGISTRY::Get().Register("rec", new RECORDING_LOADER);

  resPAK_LIST_SETTINGS settings;
  settings.path = dir.Path().c_str();
  settings.initial.Add(dsSTRING("level.pak"));
  manager->Init(settings);
  EXPECT_EQ(resLoadStartupPaks(registry, nullptr), 1);
  // The third has no parent it can wait for, so it starts the graph too.
  EXPECT_EQ(gLoads, (std::vector<std::string>{"data\\third.rec=three", "data\\first.rec=one",
                                              "data\\second.rec=two"}));
  // The commands read from the pak being loaded: no search through the others.
  for (const CapturedRecord &r : Logged()) {
    if (r.level == apLOG_LEVEL_ERROR) {
      EXPECT_EQ(r.text, "Load command 1 names parent 3, which does not come before it");
    }
  }

  // A list that does not decode is this pak's error, reported as such.
  ASSERT_TRUE(dir.Write("bad.pak", restest::PakBytes({{"pak.load_list", "\x05\x00\x00\x00"}})));
  settings.initial.Clear();
  settings.initial.Add(dsSTRING("bad.pak"));
  manager->Init(settings);
  fioZIP_PAK *bad = manager->LookupPak("bad.pak");
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(resPakLoad(bad, "bad.pak", nullptr));
  bad->Release();
  EXPECT_NE(resLOADER_REGISTRY::Get().GetLastErrorMessage().Find("pak.load_list is damaged"), -1);
  resPaksEngineShutdown(registry);
  queue->Stop();
}

TEST_F(PakLoadListTest, DescriptionBlocksPreloadTheirList) {
  gLoads.clear();
  ASSERT_TRUE(dir.Write("loose/extra.rec", "loose bytes"));
  apSERVICE_REGISTRY registry;
  resRegisterPakLoaders(registry);
  resLoadPlansStartup();
  // The preload loads a "desc" entry with its kind's header.
  resLOADER_REGISTRY::Get().Register("desc", new RECORDING_LOADER);
  std::string text = "desc = [\"" + restest::JsonPath(dir.File("loose/extra.rec")) + "\"]\n";
  apSTREAM *block = paktest::StreamOf(text);
  resSERVICE_SET services;
  EXPECT_EQ(resLOADER_REGISTRY::Get().Load(resRESOURCE("desc_block", 0), block, "lists\\block.bin", &services), 0);
  block->Release();
  ASSERT_EQ(gLoads.size(), 1u);
  EXPECT_NE(gLoads[0].find("extra.rec=loose bytes"), std::string::npos) << gLoads[0];
  resLoadPlansShutdown();
  resUnregisterPakLoaders();
}
