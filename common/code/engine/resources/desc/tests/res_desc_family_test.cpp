// The resource description family, its start-up registration, the
// ".resource" resolvers and the pack loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_resource_header.h"
#include "testing/log_capture.h"

namespace {

uint32_t FirstWord(const dsDESC &d, int64_t *size = nullptr) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  d.WriteBin(s);
  if (size) *size = s.GetSize();
  uint32_t w = 0;
  std::memcpy(&w, s.GetBuffer(), 4);
  return w;
}

TEST(ResDescFamily, TagsKindTestsAndBinarySizes) {
  EXPECT_EQ(res_desc_cls_kvl::TypeTag, 0x48048A12u);
  struct CASE {
    const resDESC *d;
    uint32_t tag;
  };
  res_desc_tpl tpl;
  res_desc_scene_depends dep;
  res_desc_kvl kvl;
  res_desc_kvo kvo;
  res_desc_cls_kvl clsKvl;
  for (CASE c : {CASE{&tpl, 0x2AB58FC5u}, CASE{&dep, 0x043D83BDu}, CASE{&kvl, 0x79440BB4u}, CASE{&kvo, 0x8394C69Du},
                 CASE{&clsKvl, 0x48048A12u}}) {
    EXPECT_EQ(FirstWord(*c.d), c.tag) << c.d->GetTypeName();
    EXPECT_TRUE(c.d->IsKindOf("res_desc"));
    EXPECT_FALSE(c.d->IsKindOf("null"));
    EXPECT_FALSE(c.d->IsKindOf(""));
  }
  EXPECT_TRUE(clsKvl.IsKindOf("res_desc_cls"));
  EXPECT_FALSE(kvl.IsKindOf("res_desc_cls"));
  EXPECT_TRUE(dsClassIdIsKindOf(clsKvl.GetClassId(), res_desc_cls().GetClassId()));

  int64_t size = 0;
  tpl.tplData.name = "abc";
  FirstWord(tpl, &size);
  EXPECT_EQ(size, 4 + (4 + 3) + (4 + 0));
  FirstWord(dep, &size);
  EXPECT_EQ(size, 28);

  // A res_desc_cls_kvl record is not a res_desc_cls one.
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  clsKvl.WriteBin(s);
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  res_desc_cls plain;
  EXPECT_FALSE(plain.ReadBin(r));
}

TEST(ResDescFamily, ScriptRecordsRoundTripAndPsLosesReferenceNames) {
  res_desc_kvl kvl;
  kvl.data.name = "module_data";
  kvl.moduleName = "game.module";
  kvl.subResources.Resize(2);
  kvl.subResources[1].name = "second";
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  kvl.WriteBin(s);
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  res_desc_kvl back;
  ASSERT_TRUE(back.ReadBin(r));
  EXPECT_STREQ(back.data.name.CStr(), "module_data");
  EXPECT_STREQ(back.moduleName.CStr(), "game.module");
  EXPECT_STREQ(back.subResources[1].name.CStr(), "second");

  // The property-sheet form keeps the module name and the number of
  // sub-resources; reference names are not part of it.
  psSECTION section;
  kvl.SavePs(section);
  res_desc_kvl fromPs;
  fromPs.LoadPs(section);
  EXPECT_STREQ(fromPs.moduleName.CStr(), "game.module");
  EXPECT_EQ(fromPs.subResources.Length(), 2);
  EXPECT_STREQ(fromPs.subResources[1].name.CStr(), "");
  EXPECT_STREQ(fromPs.data.name.CStr(), "");

  res_desc_cls_kvl cls;
  cls.kvl.name = "k";
  cls.className = dsStrIdFromCStr("Hero");
  dsJSON j;
  cls.SaveJson(j);
  res_desc_cls_kvl clsBack;
  clsBack.LoadJson(j);
  EXPECT_STREQ(clsBack.className.CStr(), "Hero");
  EXPECT_STREQ(clsBack.kvl.name.CStr(), "k");
  dsJSON nullName = dsJSON::MakeObject();
  nullName.Set("className", dsJSON::MakeNull());
  clsBack.LoadJson(nullName);
  EXPECT_STREQ(clsBack.className.CStr(), "Hero");  // null leaves the id
}

TEST(ResDescFamily, KvoCopySharesTheRuntimeObject) {
  res_desc_kvo a;
  apREF_PTR<dsDESC> object = apREF_PTR<dsDESC>::Adopt(new resDESC());
  a.runtimeObject = object;
  EXPECT_EQ(object->GetRefCount(), 2);
  res_desc_kvo b;
  dsDescCopyOf<res_desc_kvo>(&b, &a);
  EXPECT_EQ(b.runtimeObject.Get(), object.Get());
  EXPECT_EQ(object->GetRefCount(), 3);
}

// Startup, resolution and loaders share the global libraries.
class ResDescStartup : public StartedLogFixture {
protected:
  void TearDown() override {
    resSetScriptRuntime(nullptr);
    resDestroyManagers();
    StartedLogFixture::TearDown();
  }
};

TEST_F(ResDescStartup, SharedInitOrderAndResolverOfPaths) {
  // The grass module's record stands in as a bare resource description.
  grsSetPresetClassFunctions(dsDescFactoryOf<resDESC>, dsDescCopyOf<resDESC>);
  apSERVICE_REGISTRY services;
  ASSERT_TRUE(resEngineSharedInit(services));
  resRESOURCE_SYSTEM *system = services.Get<resRESOURCE_SYSTEM>();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system->FindKindHandler("res_desc_cls"), nullptr);
  EXPECT_NE(grsGetPresetDescLibrary()->FindClassOrBrand("grs_preset_base"), nullptr);
  resDESC_LIBRARY *lib = resGetResourceDescLibrary();
  EXPECT_NE(lib->FindBrand("res_desc_tpl"), nullptr);
  EXPECT_EQ(lib->pathResolver, resResolveResourceDesc);

  dsDESC *base = resResolveResourceDesc(lib, "res_desc");
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->GetTypeName(), "res_desc");
  base->Release();
  EXPECT_EQ(resResolveResourceDesc(lib, "nothing_here"), nullptr);

  std::vector<std::string> steps;
  for (const char *const *s = resEngineSharedInitSteps(); *s; ++s) steps.push_back(*s);
  EXPECT_EQ(steps, (std::vector<std::string>{"grs_preset_base", "res_desc", "res_desc_cls", "res_desc_cls handler",
                                             "res_desc_tpl", "res_desc_scene", "res_desc_scene_inherit",
                                             "res_desc_scene_depends"}));

  ASSERT_TRUE(gsResInit(services));
  EXPECT_EQ(lib->pathResolver, resResolveResourcePath);
  EXPECT_NE(system->FindKindHandler("res_desc_scene"), nullptr);
  EXPECT_NE(lib->FindBrand("res_desc_cls_kvl"), nullptr);

  // Brands a -> b -> c through sub-resources.
  dsPROP_DESC *kvlClass = lib->FindClassOrBrand("res_desc_kvl");
  ASSERT_NE(kvlClass, nullptr);
  for (const char *name : {"a", "b", "c"}) lib->AddResolved(lib->CreateBrand(name, kvlClass));
  auto kvlOf = [&](const char *n) { return static_cast<res_desc_kvl *>(lib->FindBrand(n)->GetDefault()); };
  kvlOf("a")->subResources.Resize(1);
  kvlOf("a")->subResources[0].name = "b";
  kvlOf("b")->subResources.Resize(2);
  kvlOf("b")->subResources[1].name = "c";
  kvlOf("c")->moduleName = "the_c";
  dsDESC *c = resResolveResourcePath(lib, "a::b::c");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(static_cast<res_desc_kvl *>(c)->moduleName.CStr(), "the_c");
  c->Release();
  EXPECT_EQ(resResolveResourcePath(lib, "a::c"), nullptr);  // c is not a's
  EXPECT_EQ(resResolveResourcePath(lib, "a::b::x"), nullptr);
}

TEST_F(ResDescStartup, ScopesMapTheirKinds) {
  resRESOURCE_SYSTEM system;
  dsJSON scopes = dsJSON::Parse(
      R"([{"name":"s","path":["p1","p2"],"type":"search-file"},{"name":"t","path":"q","type":"odd","exclude_dirs":["x"]}])", nullptr);
  EXPECT_EQ(system.ApplyScopes(scopes), 2);
  ASSERT_EQ(system.Scopes().Length(), 3);
  EXPECT_EQ(system.Scopes()[1].kind, resSCOPE::SEARCH_FILE);
  EXPECT_EQ(system.SearchFiles().Length(), 2);
  EXPECT_EQ(system.Scopes()[2].kind, resSCOPE::OTHER);
  EXPECT_EQ(system.Scopes()[2].excludeDirs.Length(), 1);
  EXPECT_EQ(system.SearchDirs().Length(), 0);
}

std::vector<std::string> g_registered;
bool Record(const char *kind, resPACK_LOADER) {
  g_registered.push_back(kind);
  return true;
}

TEST_F(ResDescStartup, PackLoadersRegisterInOrderAndScriptOnesWaitForTheRuntime) {
  g_registered.clear();
  EXPECT_EQ(resRegisterPackLoaders(Record), 5);
  EXPECT_EQ(g_registered, (std::vector<std::string>{"desc", "bindsc", "kvl_data", "kvl", "kvl_vars"}));

  const char text[] = "x = 1";
  apMEM_STREAM s(const_cast<char *>(text), 5, apSTREAM_READ);
  EXPECT_FALSE(resLoadKvlSourceFile("mods/hero.kvl", s));
  EXPECT_FALSE(resLoadKvlVarsFile("mods/hero.kvl_vars", s));
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading/lsa"), 2);

  resCfgVars::Preload_useBinaryDesc.SetFromJson(dsJSON::MakeBool(true));
  EXPECT_FALSE(resLoadDescFile("x.resource", s));
  resCfgVars::Preload_useBinaryDesc.SetFromJson(dsJSON::MakeBool(false));
  bool found = false;
  for (const CapturedRecord &l : Logged()) found |= l.text == "Try load desc file 'x.resource' in pack build";
  EXPECT_TRUE(found);

  static std::string compiled;
  static resSCRIPT_RUNTIME runtime;
  runtime.compileModule = [](const char *base, const uint8_t *, int32_t size) {
    compiled = std::string(base) + ":" + std::to_string(size);
    return true;
  };
  resSetScriptRuntime(&runtime);
  apMEM_STREAM s2(const_cast<char *>(text), 5, apSTREAM_READ);
  EXPECT_TRUE(resLoadKvlSourceFile("mods/hero.kvl", s2));
  EXPECT_EQ(compiled, "hero:5");
}

TEST_F(ResDescStartup, DescFileMakesABrandOnceFromItsText) {
  apSERVICE_REGISTRY services;
  resEngineSharedInit(services);
  gsResInit(services);
  const char text[] = "__type = \"res_desc_kvl\"\nmoduleName = \"m1\"\n";
  apMEM_STREAM s(const_cast<char *>(text), static_cast<int32_t>(sizeof(text) - 1), apSTREAM_READ);
  ASSERT_TRUE(resLoadDescFile("pack/hero.resource", s));
  dsPROP_DESC *brand = resGetResourceDescLibrary()->FindBrand("hero");
  ASSERT_NE(brand, nullptr);
  EXPECT_STREQ(static_cast<res_desc_kvl *>(brand->GetDefault())->moduleName.CStr(), "m1");
  const char other[] = "__type = \"res_desc_kvl\"\nmoduleName = \"m2\"\n";
  apMEM_STREAM s2(const_cast<char *>(other), static_cast<int32_t>(sizeof(other) - 1), apSTREAM_READ);
  EXPECT_TRUE(resLoadDescFile("pack/hero.resource", s2));
  EXPECT_STREQ(static_cast<res_desc_kvl *>(brand->GetDefault())->moduleName.CStr(), "m1");  // not parsed again
}

struct WALK_LOG {
  std::vector<std::string> names;
};

bool LogAndDescend(resDESC_REF &ref, resDESC *target, void *context) {
  static_cast<WALK_LOG *>(context)->names.push_back(ref.name.CStr() + std::string(target ? "" : "?"));
  return true;
}

TEST_F(ResDescStartup, WalkerResolvesReferencesOnceAndStopsAtCycles) {
  apSERVICE_REGISTRY services;
  resEngineSharedInit(services);
  gsResInit(services);
  resDESC_LIBRARY *lib = resGetResourceDescLibrary();
  dsPROP_DESC *kvlClass = lib->FindClassOrBrand("res_desc_kvl");
  ASSERT_NE(kvlClass, nullptr);
  for (const char *name : {"a", "b"}) lib->AddResolved(lib->CreateBrand(name, kvlClass));
  auto kvlOf = [&](const char *n) { return static_cast<res_desc_kvl *>(lib->FindBrand(n)->GetDefault()); };
  // a -> b, missing; b -> a (a cycle in the data).
  kvlOf("a")->subResources.Resize(2);
  kvlOf("a")->subResources[0].name = "b";
  kvlOf("a")->subResources[1].name = "missing";
  kvlOf("b")->subResources.Resize(1);
  kvlOf("b")->subResources[0].name = "a";

  WALK_LOG log;
  EXPECT_EQ(resWalkDependencies(*kvlOf("a"), LogAndDescend, &log), 3);
  EXPECT_EQ(log.names, (std::vector<std::string>{"b", "a", "missing?"}));
  resDESC_REF &toB = kvlOf("a")->subResources[0];
  EXPECT_EQ(toB.resolved.Get(), kvlOf("b"));
  // A resolved reference is not looked up again.
  EXPECT_EQ(resResolveDescRef(toB), kvlOf("b"));
  resDESC_REF unnamed;
  EXPECT_EQ(resResolveDescRef(unnamed), nullptr);
  // The references hold the brands: break the cycle before the libraries go.
  kvlOf("a")->subResources.Clear();
  kvlOf("b")->subResources.Clear();
}

std::vector<std::string> g_blobCalls;

class BLOB_LOADER final : public resLOADER {
public:
  explicit BLOB_LOADER(int32_t result) : result_(result) {}
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *, resSERVICE_SET *) override {
    g_blobCalls.push_back(context.header->type.CStr() + std::string(":") + context.tag.CStr());
    lastErrorMessage = "no such blob";
    return result_;
  }

private:
  int32_t result_;
};

TEST_F(ResDescStartup, SceneBlobsAreRequestedInOrderAndAFailureDoesNotStopTheRest) {
  g_blobCalls.clear();
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  const char *kinds[] = {"lg", "lg_data", "class_list", "cd_list", "dom_list"};
  for (const char *kind : kinds) registry.Register(kind, new BLOB_LOADER(std::string(kind) == "lg" ? 4 : 0));

  resRES_DESC_SCENE_HANDLER handler(nullptr);
  resSCENE_BLOBS blobs;
  blobs.lg.name = "level.lg";
  blobs.classList.name = "level.classes";
  blobs.cdList.name = "level.cd";
  EXPECT_EQ(handler.LoadBlobs(blobs), 1);
  EXPECT_EQ(g_blobCalls,
            (std::vector<std::string>{"lg:level.lg", "class_list:level.classes", "cd_list:level.cd"}));
  bool logged = false;
  for (const CapturedRecord &l : Logged())
    logged |= l.level == apLOG_LEVEL_CRITICAL && l.category == "res/loading" &&
              l.text == "Failed to load blob level.lg: Failed to load tag 'level.lg':\nno such blob";
  EXPECT_TRUE(logged);

  // Named optional blobs are requested too; the requester resolves the file.
  g_blobCalls.clear();
  blobs.lgData.name = "level.lgd";
  blobs.domList.name = "level.dom";
  blobs.domList.location = 7;
  handler.resolveFile = [](const resSCENE_BLOB_REF &b) { return b.name + "@" + dsSTRING::Format("%d", b.location); };
  EXPECT_EQ(handler.LoadBlobs(blobs), 1);
  ASSERT_EQ(g_blobCalls.size(), 5u);
  EXPECT_EQ(g_blobCalls[1], "lg_data:level.lgd@0");
  EXPECT_EQ(g_blobCalls[4], "dom_list:level.dom@7");
  for (const char *kind : kinds) registry.Unregister(kind);
}

TEST_F(ResDescStartup, DescriptionFileRequestsMakeOrLoadTheirRecord) {
  apSERVICE_REGISTRY services;
  resEngineSharedInit(services);
  gsResInit(services);
  resDESC_LIBRARY *lib = resGetResourceDescLibrary();
  resRES_DESC_CLS_HANDLER *handler =
      static_cast<resRES_DESC_CLS_HANDLER *>(services.Get<resRESOURCE_SYSTEM>()->FindKindHandler("res_desc_cls"));
  ASSERT_NE(handler, nullptr);

  auto load = [&](const char *text, const char *name, bool nameGiven, resDESC_LIBRARY *library) {
    apMEM_STREAM s(const_cast<char *>(text), static_cast<int32_t>(std::strlen(text)), apSTREAM_READ);
    resDESC_FILE_REQUEST request;
    request.data = &s;
    request.library = library;
    request.name = name;
    request.nameGiven = nameGiven;
    return handler->LoadFile(&request);
  };
  // Without the name given: "__type" names the parent.
  dsPROP_DESC *hero = load("__type = \"res_desc_kvl\"\nmoduleName = \"m1\"\n", "hero", false, lib);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(lib->FindBrand("hero"), hero);
  EXPECT_STREQ(static_cast<res_desc_kvl *>(hero->GetDefault())->moduleName.CStr(), "m1");
  // With the name given: loaded into that record, "__type" not read.
  EXPECT_EQ(load("__type = \"res_desc_cls\"\nmoduleName = \"m2\"\n", "hero", true, lib), hero);
  EXPECT_STREQ(hero->GetDefault()->GetTypeName(), "res_desc_kvl");
  EXPECT_STREQ(static_cast<res_desc_kvl *>(hero->GetDefault())->moduleName.CStr(), "m2");
  // Nothing to load into or build on.
  EXPECT_EQ(load("moduleName = \"m\"\n", "nobody", true, lib), nullptr);
  EXPECT_EQ(load("__type = \"no_such_type\"\n", "orphan", false, lib), nullptr);
  EXPECT_EQ(load("__type = \"res_desc_kvl\"\n", "x", false, nullptr), nullptr);
  EXPECT_EQ(handler->LoadFile(nullptr), nullptr);
  // No content: the record named is found and left as it was.
  resDESC_FILE_REQUEST empty;
  empty.library = lib;
  empty.name = "hero";
  empty.nameGiven = true;
  EXPECT_EQ(empty.Load(), hero);
}

}  // namespace
