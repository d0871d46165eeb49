// Script-local save files through the runtime: the first load creates the
// file, repeated loads reuse their brand, saving writes the class's file,
// and names that would leave the profile folder are refused.
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ds/ds_json.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kLoad = 0x1a9b06e6, kSave = 0xfa5f7a37;

// The description layer as the local saves see it: classes by module name,
// brands with their trees, one script object per brand.
struct TEST_DESCS : gsKVL_LOCAL_DESCS {
  bool FindClass(const char *module) override { return classes.count(module) != 0; }
  bool HasBrand(const char *brand) const override { return brands.count(brand) != 0; }
  void RemoveBrand(const char *brand) override {
    brands.erase(brand);
    ++removed;
  }
  bool RegisterBrand(const char *brand, const char *module, const psSECTION &tree) override {
    if (!classes.count(module)) return false;
    kvlOBJ_REF object = makeObject();
    brands[brand] = {tree, object};
    ++registered;
    return true;
  }
  kvlOBJ_REF BrandObject(const char *brand, bool &hasDesc) override {
    hasDesc = brands.count(brand) != 0;
    return hasDesc ? brands[brand].second : kvlOBJ_REF();
  }
  bool WriteObjectFields(const kvlOBJ_REF &, psSECTION &out) override {
    out.Create();
    out.SetKeyValue("volume", psMakeIntValue(7));
    out.SetKeyValue("__type", psMakeStringValue("stale"));
    return true;
  }

  std::function<kvlOBJ_REF()> makeObject;
  std::map<std::string, int> classes;
  std::map<std::string, std::pair<psSECTION, kvlOBJ_REF>> brands;
  int registered = 0, removed = 0;
};

class GsKvlLocalSaveTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    root = std::filesystem::temp_directory_path() / ("gs_kvl_local_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "profiles" / "p1");
    apSandboxSetFolder(root.string().c_str());
    apCfgVars::Profile_Folder.SetFromJson(dsJSON::MakeString("profiles"));
    apCfgVars::Profile_Name.SetFromJson(dsJSON::MakeString("p1"));
    descs.makeObject = [this] { return Make(vec3); };
    descs.classes["PlayerOptions"] = 1;
    gsKvlSetLocalDescs(&descs);
    ASSERT_TRUE(gsKvlLocalSaveInit());
    DeclareGlobal("LoadKvoLocal", kLoad, 1);
    DeclareGlobal("SaveKvoLocal", kSave, 1);
  }
  void TearDown() override {
    gsKvlLocalSaveDone();
    gsKvlSetLocalDescs(nullptr);
    descs.brands.clear();
    apSandboxSetFolder("");
    apCfgVars::Profile_Folder.SetFromJson(dsJSON::MakeString(""));
    apCfgVars::Profile_Name.SetFromJson(dsJSON::MakeString(""));
    std::filesystem::remove_all(root);
    GsKvlLibFixture::TearDown();
  }
  std::string Read(const std::string &file) {
    std::ifstream in(root / "profiles" / "p1" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  kvlVAL Load(const char *name, bool expectError = false) {
    kvlVAL result;
    EXPECT_EQ(CallGlobal(kLoad, {S(name)}, result), expectError) << name << " " << LastError();
    return result;
  }

  std::filesystem::path root;
  TEST_DESCS descs;
};

TEST_F(GsKvlLocalSaveTest, FirstLoadCreatesTheFileAndRepeatedLoadsKeepOneBrand) {
  const kvlVAL first = Load("PlayerOptions");
  ASSERT_NE(first.GetObject(), nullptr);
  EXPECT_EQ(Read("PlayerOptions_local.kvo"), "__type   =   \"PlayerOptions\"");
  EXPECT_EQ(descs.brands.count("PlayerOptionsLocal_0"), 1u);

  // Loading again re-reads the file under the same brand.
  const kvlVAL second = Load("PlayerOptions");
  ASSERT_NE(second.GetObject(), nullptr);
  EXPECT_EQ(descs.registered, 2);
  EXPECT_EQ(descs.brands.size(), 1u);
  EXPECT_EQ(descs.brands.count("PlayerOptionsLocal_1"), 0u);

  // Saving writes the class's own file with its type.
  kvlVAL ignored;
  ASSERT_FALSE(CallGlobal(kSave, {second}, ignored)) << LastError();
  // The stand-in object's class is Vector3d: its file is Vector3d_local.kvo.
  const std::string saved = Read("Vector3d_local.kvo");
  EXPECT_NE(saved.find("volume"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Vector3d"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("stale"), std::string::npos) << saved;
}

TEST_F(GsKvlLocalSaveTest, UnknownClassesAndEscapingNamesAreRefused) {
  Load("Missing", true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Can't register brand 'MissingLocal_0' with parent 'Missing'");
  for (const char *name : {"../escape", "a/b", "..", "/abs", "x\\y", ""}) {
    const kvlVAL none = Load(name, true);
    EXPECT_TRUE(none.GetTag() != kvlVAL_OBJECT || none.GetObject() == nullptr) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "profiles" / "escape_local.kvo"));
  EXPECT_EQ(descs.registered, 0);
}

}  // namespace
