// The compiled-library description's forms and the "kvlbin" loader.
#include <cstring>

#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "gs/kvl/gs_kvl_loader.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/tests/kvl_test_util.h"

namespace {

// A class description with one field, for the library's class entries.
class TEST_CLASS_DESC : public dsDESC {
public:
  const char *GetTypeName() const override { return "test_class_desc"; }
  void WriteBin(apSTREAM &s) const override { apStreamWrite(value, &s); }
  bool ReadBin(apSTREAM &s) override {
    apStreamRead(value, &s);
    return !s.HasError();
  }
  int32_t value = 0;
};
dsDESC *MakeTestClass() { return new TEST_CLASS_DESC; }

// Writes the description and reads it back into target; false when refused.
bool RoundTrip(const res_desc_kvo_lib &source, res_desc_kvo_lib &target, uint32_t tagOverride = 0) {
  apMEM_STREAM out;
  EXPECT_TRUE(out.Create(256, apSTREAM_WRITE));
  if (tagOverride) {
    apStreamWrite(tagOverride, &out);
    const resDESC &base = source;
    base.resDESC::WriteBin(out);
  } else {
    source.WriteBin(out);
  }
  apMEM_STREAM in(out.GetBuffer(), int32_t(out.GetSize()), apSTREAM_READ);
  return target.ReadBin(in);
}

class GsKvlLoaderTest : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    gsKvlKvoLibRegisterClass("test_class_desc", MakeTestClass);
  }
  void TearDown() override {
    gsKvlKvoLibClearClasses();
    KvlFixture::TearDown();
  }
};

TEST_F(GsKvlLoaderTest, BinaryFormKeepsNullEntriesAndRefusesAnotherLayout) {
  res_desc_kvo_lib source;
  source.data = "payload";
  TEST_CLASS_DESC *entry = new TEST_CLASS_DESC;
  entry->value = 77;
  source.classes.Add(apREF_PTR<dsDESC>(entry));
  entry->Release();
  source.classes.Add(apREF_PTR<dsDESC>());  // a null entry travels as -1
  source.subResources.Add(dsSTRING("a.tex"));
  source.subResources.Add(dsSTRING("b.snd"));

  res_desc_kvo_lib read;
  ASSERT_TRUE(RoundTrip(source, read));
  EXPECT_STREQ(read.data.CStr(), "payload");
  ASSERT_EQ(read.classes.Length(), 2);
  ASSERT_TRUE(read.classes[0]);
  EXPECT_EQ(static_cast<TEST_CLASS_DESC *>(read.classes[0].Get())->value, 77);
  EXPECT_FALSE(read.classes[1]);
  ASSERT_EQ(read.subResources.Length(), 2);
  EXPECT_STREQ(read.subResources[1].CStr(), "b.snd");

  // Empty arrays read back empty, and replace what was there.
  res_desc_kvo_lib empty;
  ASSERT_TRUE(RoundTrip(empty, read));
  EXPECT_EQ(read.classes.Length(), 0);
  EXPECT_EQ(read.subResources.Length(), 0);

  // Another layout tag: refused as a whole, the description unchanged.
  res_desc_kvo_lib kept;
  kept.data = "kept";
  EXPECT_FALSE(RoundTrip(source, kept, 0x12345678u));
  EXPECT_STREQ(kept.data.CStr(), "kept");
  // A class entry of an unknown type is refused too.
  gsKvlKvoLibClearClasses();
  EXPECT_FALSE(RoundTrip(source, kept));
  EXPECT_STREQ(kept.data.CStr(), "kept");
}

TEST_F(GsKvlLoaderTest, TextFormsReadOnlyArrays) {
  res_desc_kvo_lib lib;
  lib.data = "d";
  lib.classes.Add(apREF_PTR<dsDESC>());
  lib.subResources.Add(dsSTRING("x"));
  dsJSON saved;
  lib.SaveJson(saved);
  res_desc_kvo_lib loaded;
  loaded.LoadJson(saved);
  EXPECT_STREQ(loaded.data.CStr(), "d");
  EXPECT_EQ(loaded.classes.Length(), 1);
  ASSERT_EQ(loaded.subResources.Length(), 1);
  EXPECT_STREQ(loaded.subResources[0].CStr(), "x");

  // "classes" given as an object keeps the previous classes; null changes nothing.
  dsJSON other = dsJSON::MakeObject();
  other.Set("classes", dsJSON::MakeObject());
  other.Set("data", dsJSON::MakeString("e"));
  loaded.LoadJson(other);
  EXPECT_EQ(loaded.classes.Length(), 1);
  EXPECT_STREQ(loaded.data.CStr(), "e");
  loaded.LoadJson(dsJSON::MakeNull());
  EXPECT_STREQ(loaded.data.CStr(), "e");

  psSECTION section;
  lib.SavePs(section);
  ASSERT_FALSE(section.IsNull());
  res_desc_kvo_lib fromPs;
  fromPs.LoadPs(section);
  EXPECT_STREQ(fromPs.data.CStr(), "d");
  EXPECT_EQ(fromPs.classes.Length(), 1);
  ASSERT_EQ(fromPs.subResources.Length(), 1);
  EXPECT_STREQ(fromPs.subResources[0].CStr(), "x");
}

TEST_F(GsKvlLoaderTest, KvlbinLoaderRefusesANameItAlreadyHasInAnyCase) {
  kvlTEST_LOADER modules(sys);
  gsKVL_KVLBIN_LOADER loader(&modules);
  const auto load = [&](const char *name, const char *text) {
    apMEM_STREAM stream(const_cast<char *>(text), int32_t(strlen(text)), apSTREAM_READ);
    resLOAD_CONTEXT context;
    context.tag = name;
    return loader.Load(context, &stream, nullptr);
  };
  EXPECT_EQ(load("lib.alpha", "class X\nend\n"), 0);
  EXPECT_FALSE(loader.failed);
  const auto loaded = [&](const char *cls) {
    kvlCLASS *const *slot = sys->FindClassByName(cls);
    return slot && *slot;
  };
  EXPECT_TRUE(loaded("X"));
  EXPECT_EQ(load("LIB.Alpha", "class Y\nend\n"), 1);
  EXPECT_TRUE(loader.failed);
  EXPECT_NE(std::string(loader.lastErrorMessage.CStr()).find("LIB.Alpha"), std::string::npos);
  EXPECT_TRUE(WasLogged("res/loading/kvl", loader.lastErrorMessage.CStr()));
  EXPECT_FALSE(loaded("Y"));

  // A module that fails to compile fails the load.
  loader.failed = false;
  EXPECT_EQ(load("lib.beta", "class Z : Nope\nend\n"), 1);
  EXPECT_TRUE(loader.failed);
  EXPECT_FALSE(loader.lastErrorMessage.IsEmpty());
}

}  // namespace
