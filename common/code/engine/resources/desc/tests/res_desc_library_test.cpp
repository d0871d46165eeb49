// Description libraries: lazy class binding, brand files in both text forms,
// class libraries, reload in place, the resolved-record rules and purges.
#include <gtest/gtest.h>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/ps/ps_loader.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "res_desc_sample.h"
#include "testing/test_temp_dir.h"

namespace {

class DescLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    psLoaderInit();
    psGetLoader()->AddSearchPath(dsSTRING(dir.Path().c_str()), true);
    UseJson(false);
  }
  void TearDown() override {
    psGetLoader()->RemoveSearchPath(dsSTRING(dir.Path().c_str()));
    UseJson(false);
  }
  static void UseJson(bool on) { apCfgVars::CONFIG_useJsonBrands.SetFromJson(dsJSON::MakeBool(on)); }
  // The sample family, registered child first.
  void RegisterSamples(resDESC_LIBRARY &library) {
    ASSERT_TRUE(library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base"));
    ASSERT_TRUE(library.RegisterClassOf<sample::Base>("sample_base", "null"));
  }
  qdmtest::TempDir dir;
};

sample::Lamp *LampOf(dsPROP_DESC *record) { return record ? static_cast<sample::Lamp *>(record->GetDefault()) : nullptr; }

TEST_F(DescLibrary, ClassesRegisteredInAnyOrderBindOnLookup) {
  dir.Write("sample_lamp.prop", "radius = 6\n");  // a class's own data file
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  EXPECT_FALSE(library.RegisterClassOf<sample::Base>("sample_base", "null"));
  dsPROP_DESC *lamp = library.FindClassOrBrand("sample_lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->resolved, 1);
  ASSERT_NE(lamp->parent, nullptr);
  EXPECT_EQ(lamp->parent->name, "sample_base");
  EXPECT_EQ(lamp->parent->parent, nullptr);  // "null" binds no parent
  EXPECT_EQ(LampOf(lamp)->radius, 6.0f);
  EXPECT_EQ(library.FindByHash(dsDescNameHash("sample_lamp")), lamp);
  EXPECT_EQ(resFindManagerByExtension(resGetManagerRegistry(), ".prop"), &library);
}

TEST_F(DescLibrary, BrandFilesInBothFormsAndUnknownTypes) {
  dir.Write("bright.prop", "__type = \"sample_lamp\"\nradius = 3\non = true\n");
  dir.Write("dim.prop", "{\"__type\": \"sample_lamp\", \"label\": \"dim\", \"color\": [0.5, 0.5, 0.5]}");
  dir.Write("ghost.prop", "__type = \"no_such_class\"\n");
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);

  dsPROP_DESC *bright = library.FindClassOrBrand("bright");
  ASSERT_NE(bright, nullptr);
  EXPECT_EQ(bright->lazyDefault, 0);
  EXPECT_EQ(bright->loading, 0);
  EXPECT_TRUE(LampOf(bright)->on);
  EXPECT_EQ(LampOf(bright)->radius, 3.0f);
  EXPECT_EQ(LampOf(bright)->label, "");  // absent keys keep the class's defaults
  EXPECT_EQ(library.FindClassOrBrand("bright"), bright);
  EXPECT_EQ(library.FindClassOrBrand("ghost"), nullptr);
  EXPECT_EQ(library.FindClassOrBrand("missing"), nullptr);

  UseJson(true);
  dsPROP_DESC *dim = library.FindClassOrBrand("dim");
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(LampOf(dim)->label, "dim");
  EXPECT_EQ(LampOf(dim)->color.y, 0.5f);
  EXPECT_EQ(LampOf(dim)->radius, 1.0f);
}

TEST_F(DescLibrary, ClassLibraryFileLoadsOnceForAllItsBrands) {
  dir.Write("lib.proplib",
            "classes {\n"
            "  a { __type = \"sample_lamp\"; radius = 2 }\n"
            "  b { __type = \"sample_base\"; label = \"bee\" }\n"
            "}\n");
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  dsPROP_DESC *b = library.FindClassOrBrand("lib::b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<sample::Base *>(b->GetDefault())->label, "bee");
  // The file is gone: the second brand comes from the cached "classes" section.
  ASSERT_EQ(0, remove(dir.File("lib.proplib").c_str()));
  dsPROP_DESC *a = library.FindClassOrBrand("lib::a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LampOf(a)->radius, 2.0f);
  EXPECT_EQ(library.FindClassOrBrand("lib::c"), nullptr);
}

TEST_F(DescLibrary, ReloadKeepsTheRecordAndReplacesItsValues) {
  dir.Write("bright.prop", "__type = \"sample_lamp\"\nradius = 3\n");
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  dsPROP_DESC *bright = library.FindClassOrBrand("bright");
  ASSERT_NE(bright, nullptr);
  apREF_PTR<dsDESC> oldData = bright->GetDefault();
  dir.Write("bright.prop", "__type = \"sample_lamp\"\nradius = 8\n");
  ASSERT_TRUE(library.ReloadBrand("bright", nullptr));
  EXPECT_EQ(library.FindBrand("bright"), bright);
  EXPECT_EQ(LampOf(bright)->radius, 8.0f);
  EXPECT_EQ(bright->GetDefault()->GetClassRecord(), bright);
  EXPECT_EQ(static_cast<sample::Lamp *>(oldData.Get())->radius, 3.0f);  // holders keep what they had
  EXPECT_FALSE(library.ReloadBrand("never_loaded", nullptr));
  psSECTION bad;
  bad.Create();
  bad.SetKeyValue("__type", psMakeStringValue("no_such_class"));
  EXPECT_FALSE(library.ReloadBrand("bright", &bad));
  EXPECT_EQ(LampOf(bright)->radius, 8.0f);
}

TEST_F(DescLibrary, AddResolvedKeepsTheFirstRecordUnlessReplacing) {
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  dsPROP_DESC *lamp = library.FindClassOrBrand("sample_lamp");
  dsPROP_DESC *first = library.CreateBrand("x", lamp);
  library.AddResolved(first);
  const int32_t names = library.GetNames().Length(), hashes = library.GetHashIndexCount();
  dsPROP_DESC *second = library.CreateBrand("x", lamp);
  library.AddResolved(second);
  EXPECT_EQ(library.FindBrand("x"), first);
  EXPECT_EQ(library.GetNames().Length(), names);
  EXPECT_EQ(library.GetHashIndexCount(), hashes);
  library.replaceMode = 1;
  library.AddResolved(second);  // destroys first
  EXPECT_EQ(library.FindBrand("x"), second);
  EXPECT_EQ(library.FindByHash(dsDescNameHash("x")), second);
}

TEST_F(DescLibrary, PurgeRemovesOnlyLevelBrands) {
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  dsPROP_DESC *levelBrand = library.CreateBrandOfType("from_level", "sample_lamp");
  dsPROP_DESC *keptBrand = library.CreateBrandOfType("kept", "sample_lamp");
  ASSERT_NE(levelBrand, nullptr);
  ASSERT_NE(keptBrand, nullptr);
  levelBrand->SetOrigin(1);
  resRadizLevelItems(resGetManagerRegistry());
  EXPECT_EQ(library.FindBrand("from_level"), nullptr);
  EXPECT_EQ(library.FindBrand("kept"), keptBrand);
  for (const dsSTRING &n : library.GetNames()) EXPECT_NE(n, "from_level");
  EXPECT_EQ(library.FindByHash(dsDescNameHash("from_level")), nullptr);
}

TEST_F(DescLibrary, CreateFromSourceAndReadDescFromJson) {
  resDESC_LIBRARY library("test_props", ".prop", true, true);
  RegisterSamples(library);
  dsJSON json = dsJSON::Parse("{\"__type\": \"sample_lamp\", \"radius\": 5}", nullptr);
  dsPROP_DESC *brand = library.CreateBrandFromSource("pack_brand", nullptr, json);
  ASSERT_NE(brand, nullptr);
  EXPECT_EQ(LampOf(brand)->radius, 5.0f);
  apREF_PTR<dsDESC> made = library.ReadDescFromJson(json);
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->GetTypeName(), "sample_lamp");
  EXPECT_FALSE(library.ReadDescFromJson(dsJSON::Parse("{\"__type\": \"nope\"}", nullptr)));
}

}  // namespace
