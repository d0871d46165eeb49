// The services set and the loader registry: ownership of loaders, the
// dispatch by header type, its failures and their exact texts, and loading
// from streams and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

// Service classes of distinct types for the set.
template <int N>
class SERVICE : public resCOUNTED {};

int g_destroyed = 0;

// Records each call; reads what follows the header as text.
class RECORDING_LOADER : public resLOADER {
public:
  explicit RECORDING_LOADER(int32_t result = 0) : result(result) {}
  ~RECORDING_LOADER() override { ++g_destroyed; }
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    ++calls;
    tag = context.tag.CStr();
    type = context.header ? context.header->type.CStr() : "";
    environment = context.environment;
    payload.clear();
    if (stream) {
      int64_t left = stream->GetSize() - stream->GetPosition();
      payload.resize(size_t(left));
      if (left > 0) stream->Read(payload.data(), int32_t(left));
    }
    resSHARED_SERVICE *shared = services ? services->Get<resSHARED_SERVICE>() : nullptr;
    sharedSeen = shared ? shared->object : nullptr;
    if (result != 0) lastErrorMessage = "bad chunk 7";
    return result;
  }
  int32_t result;
  int calls = 0;
  std::string tag, type, payload;
  resLOADING_ENVIRONMENT *environment = nullptr;
  void *sharedSeen = nullptr;
};

std::string HeaderBytes(const char *type, const std::string &payload) {
  apMEM_STREAM s;
  s.Create(256, apSTREAM_WRITE);
  EXPECT_TRUE(resRESOURCE(type, 3).WriteBinary(&s));
  std::string bytes(reinterpret_cast<const char *>(s.GetBuffer()), size_t(s.GetSize()));
  return bytes + payload;
}

class ServiceSetTest : public StartedLogFixture {};

TEST_F(ServiceSetTest, HoldsSixteenServicesAndRefusesTheSeventeenth) {
  resSERVICE_SET set;
  std::vector<resCOUNTED *> objects;
  for (int i = 0; i < resSERVICE_SLOTS + 1; ++i) objects.push_back(new resCOUNTED);
  for (int i = 0; i < resSERVICE_SLOTS; ++i) ASSERT_TRUE(set.Set(100 + i, objects[i]));
  EXPECT_EQ(set.Count(), resSERVICE_SLOTS);
  EXPECT_FALSE(set.Set(999, objects[resSERVICE_SLOTS]));
  EXPECT_EQ(set.Count(), resSERVICE_SLOTS);
  EXPECT_EQ(set.Get(999), nullptr);
  EXPECT_EQ(objects[resSERVICE_SLOTS]->GetRefCount(), 1);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 1);
  // A type already there is still replaced in a full set.
  EXPECT_TRUE(set.Set(105, objects[resSERVICE_SLOTS]));
  EXPECT_EQ(set.Get(105), objects[resSERVICE_SLOTS]);
  EXPECT_EQ(objects[5]->GetRefCount(), 1);
  EXPECT_EQ(objects[resSERVICE_SLOTS]->GetRefCount(), 2);
  // Removing moves the later slots down in order.
  set.Remove(100);
  EXPECT_EQ(set.Count(), resSERVICE_SLOTS - 1);
  EXPECT_EQ(set.TypeAt(0), 101);
  EXPECT_EQ(set.TypeAt(resSERVICE_SLOTS - 2), 100 + resSERVICE_SLOTS - 1);
  EXPECT_EQ(objects[0]->GetRefCount(), 1);
  set.Clear();
  for (resCOUNTED *o : objects) {
    EXPECT_EQ(o->GetRefCount(), 1);
    o->Release();
  }
}

TEST_F(ServiceSetTest, TypedSlotsAndCopiesShareObjects) {
  resSERVICE_SET set;
  SERVICE<1> *one = new SERVICE<1>;
  SERVICE<2> *two = new SERVICE<2>;
  ASSERT_TRUE(set.Set(one));
  ASSERT_TRUE(set.Set(two));
  EXPECT_EQ(set.Get<SERVICE<1>>(), one);
  EXPECT_EQ(set.Get<SERVICE<2>>(), two);
  EXPECT_NE(resServiceTypeId<SERVICE<1>>(), resServiceTypeId<SERVICE<2>>());
  {
    resSERVICE_SET copy(set);
    EXPECT_EQ(one->GetRefCount(), 3);
    copy.Remove(resServiceTypeId<SERVICE<1>>());
    EXPECT_EQ(copy.Get<SERVICE<2>>(), two);
    EXPECT_EQ(one->GetRefCount(), 2);
  }
  EXPECT_EQ(two->GetRefCount(), 2);
  one->Release();
  two->Release();
}

class LoaderRegistryTest : public StartedLogFixture {
protected:
  void TearDown() override {
    registry.Clear();
    StartedLogFixture::TearDown();
  }
  RECORDING_LOADER *Add(const char *type, int32_t result = 0) {
    RECORDING_LOADER *loader = new RECORDING_LOADER(result);
    registry.Register(type, loader);
    return loader;
  }
  std::vector<std::string> TextsAt(int32_t level) {
    std::vector<std::string> out;
    for (const CapturedRecord &r : Logged())
      if (r.level == level && r.category == "res/loading") out.push_back(r.text);
    return out;
  }
  resLOADER_REGISTRY registry;
};

TEST_F(LoaderRegistryTest, OwnsItsLoadersAndReplacesByName) {
  g_destroyed = 0;
  RECORDING_LOADER *first = Add("hkx");
  EXPECT_EQ(registry.Find("hkx"), first);
  RECORDING_LOADER *second = Add("hkx");
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(registry.Find("hkx"), second);
  EXPECT_EQ(registry.Find("HKX"), nullptr);
  Add("bank");
  registry.Unregister("nothing");
  registry.Unregister("bank");
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(registry.LoaderCount(), 1);
  registry.Clear();
  EXPECT_EQ(g_destroyed, 3);
  EXPECT_EQ(registry.Find("hkx"), nullptr);
}

TEST_F(LoaderRegistryTest, ATypeWithoutLoaderFailsUnlessThePathContextTolerates) {
  resSERVICE_SET services;
  EXPECT_EQ(registry.Load(resRESOURCE("rain", 0), nullptr, "<scene>\\rain.bin", &services), 1);
  const char *expected = "Failed to load tag '<scene>\\rain.bin':\ncan't find loader for type 'rain'";
  EXPECT_EQ(registry.GetLastError(), 1);
  EXPECT_STREQ(registry.GetLastErrorMessage().CStr(), expected);
  ASSERT_EQ(TextsAt(apLOG_LEVEL_CRITICAL), std::vector<std::string>{expected});

  resPATH_CONTEXT tolerant;
  tolerant.SetIgnoreMissing(true);
  ASSERT_TRUE(resSetPathContext(services, tolerant));
  EXPECT_EQ(registry.Load(resRESOURCE("ai", 0), nullptr, "x.ai", &services), 0);
  EXPECT_EQ(TextsAt(apLOG_LEVEL_CRITICAL).size(), 1u);
  EXPECT_STREQ(registry.GetLastErrorMessage().CStr(), expected);
}

TEST_F(LoaderRegistryTest, ALoaderFailureKeepsItsCodeAndASuccessLeavesTheLastError) {
  int environment = 0, shared = 0;
  registry.SetEnvironment(reinterpret_cast<resLOADING_ENVIRONMENT *>(&environment));
  registry.SetSharedService(&shared);
  RECORDING_LOADER *bad = Add("lg", 7);
  RECORDING_LOADER *good = Add("dsc");
  EXPECT_EQ(registry.Load(resRESOURCE("lg", 0), nullptr, "arena", nullptr), 7);
  EXPECT_EQ(bad->calls, 1);
  EXPECT_EQ(registry.GetLastError(), 7);
  EXPECT_STREQ(registry.GetLastErrorMessage().CStr(), "Failed to load tag 'arena':\nbad chunk 7");

  resSERVICE_SET services;
  EXPECT_EQ(registry.Load(resRESOURCE("dsc", 0), nullptr, "arena", &services), 0);
  EXPECT_EQ(good->environment, reinterpret_cast<resLOADING_ENVIRONMENT *>(&environment));
  EXPECT_EQ(good->sharedSeen, &shared);
  EXPECT_EQ(registry.GetLastError(), 7);

  // A full set cannot take the shared service: the loader is not run.
  for (int i = 0; services.Count() < resSERVICE_SLOTS; ++i) {
    resCOUNTED *o = new resCOUNTED;
    services.Set(5000 + i, o);
    o->Release();
  }
  services.Remove(resServiceTypeId<resSHARED_SERVICE>());
  services.Set(6000, services.Get(5000));
  EXPECT_EQ(registry.Load(resRESOURCE("dsc", 0), nullptr, "arena", &services), 1);
  EXPECT_EQ(good->calls, 1);
}

TEST_F(LoaderRegistryTest, StreamsLoadAfterTheirHeaderOrByTheirExtension) {
  RECORDING_LOADER *mat = Add("mat");
  RECORDING_LOADER *tpl = Add("tpl");
  std::string withHeader = HeaderBytes("tpl", "PAYLOAD");
  apMEM_STREAM a(withHeader.data(), int32_t(withHeader.size()), apSTREAM_READ);
  EXPECT_EQ(registry.LoadStream(&a, "door.bin", nullptr, true, nullptr), 0);
  EXPECT_EQ(tpl->payload, "PAYLOAD");
  EXPECT_EQ(tpl->tag, "door.bin");

  std::string raw = "plain bytes";
  apMEM_STREAM b(raw.data(), int32_t(raw.size()), apSTREAM_READ);
  EXPECT_EQ(registry.LoadStream(&b, "walls\\brick.mat", nullptr, false, nullptr), 0);
  EXPECT_EQ(mat->type, "mat");
  EXPECT_EQ(mat->payload, raw);

  resRESOURCE fallback("tpl", 1);
  apMEM_STREAM c(raw.data(), int32_t(raw.size()), apSTREAM_READ);
  EXPECT_EQ(registry.LoadStream(&c, "walls\\brick.mat", nullptr, false, &fallback), 0);
  EXPECT_EQ(tpl->calls, 2);

  apMEM_STREAM d(raw.data(), int32_t(raw.size()), apSTREAM_READ);
  EXPECT_EQ(registry.LoadStream(&d, "walls\\brick.mat", nullptr, true, &fallback), 1);
  EXPECT_EQ(mat->calls, 1);
  EXPECT_EQ(tpl->calls, 2);
  EXPECT_STREQ(registry.GetLastErrorMessage().CStr(), "Wrong header format in walls\\brick.mat");
  EXPECT_EQ(TextsAt(apLOG_LEVEL_ERROR), std::vector<std::string>{"Wrong header format in walls\\brick.mat"});
}

TEST_F(LoaderRegistryTest, FilesOpenThroughTheFileLayer) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Levels/Arena.tpl_data", HeaderBytes("tpl_data", "DATA")));
  RECORDING_LOADER *data = Add("tpl_data");
  std::string path = dir.File("levels/arena.tpl_data");  // case as data writes it
  EXPECT_EQ(registry.LoadFile(path.c_str(), nullptr, false, nullptr), 0);
  EXPECT_EQ(data->payload, "DATA");

  struct {
    const char *name;
    int32_t code;
    bool logged;
  } missing[] = {{"gone.pct", 0, false}, {"gone.PCT", 0, false}, {"gone.td", 1, true}};
  for (const auto &m : missing) {
    size_t before = TextsAt(apLOG_LEVEL_ERROR).size();
    EXPECT_EQ(registry.LoadFile(dir.File(m.name).c_str(), nullptr, false, nullptr), m.code) << m.name;
    EXPECT_EQ(TextsAt(apLOG_LEVEL_ERROR).size() - before, m.logged ? 1u : 0u) << m.name;
  }
  std::string resolved;
  for (char c : dir.File("gone.td")) resolved += c == '/' ? '\\' : c;
  EXPECT_EQ(std::string(registry.GetLastErrorMessage().CStr()), "Failed to open file: " + resolved);

  resSERVICE_SET tolerant;
  resPATH_CONTEXT context;
  context.SetIgnoreMissing(true);
  resSetPathContext(tolerant, context);
  EXPECT_EQ(registry.LoadFile(dir.File("gone.td").c_str(), &tolerant, false, nullptr), 0);
}

TEST_F(LoaderRegistryTest, ReadFileHeaderReportsMissingFilesAndEmptyHeaders) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.lg", HeaderBytes("lg", "rest")));
  ASSERT_TRUE(dir.Write("b.lg", "no header"));
  resRESOURCE header;
  apSTREAM *file = nullptr;
  EXPECT_EQ(registry.ReadFileHeader(dir.File("a.lg").c_str(), header, &file), 0);
  EXPECT_STREQ(header.type.CStr(), "lg");
  ASSERT_NE(file, nullptr);
  char rest[4];
  file->Read(rest, 4);
  EXPECT_EQ(std::string(rest, 4), "rest");
  file->Release();

  EXPECT_EQ(registry.ReadFileHeader(dir.File("b.lg").c_str(), header), 1);
  EXPECT_EQ(registry.ReadFileHeader(dir.File("c.lg").c_str(), header), 1);
  std::vector<std::string> texts = TextsAt(apLOG_LEVEL_ERROR);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("Resource header is empty! File: ", 0), 0u);
  EXPECT_EQ(texts[1].rfind("Failed to init resource file! File: ", 0), 0u);
  EXPECT_EQ(registry.GetLastError(), 0);  // logged only
}

}  // namespace
