// The string-table natives through the runtime.
#include "gs/kvl/gs_kvl_lib_language.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ds/ds_json.h"
#include "gs/strings/gs_strings.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kSetLanguage = 0x6f609989, kTextOfKey = 0x8b73b6cc;

class GsKvlLanguageTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLanguageInit());
    DeclareGlobal("SetLanguage", kSetLanguage, 1);
    DeclareGlobal("TextOfKey", kTextOfKey, 1);
    gsStringsSet(&table);
  }
  void TearDown() override {
    gsStringsSet(nullptr);
    apCfgVars::Language.ResetToDefault();
    gsKvlLanguageDone();
    GsKvlLibFixture::TearDown();
  }
  static kvlVAL S(const char *text) {
    kvlVAL v;
    v.SetString(text);
    return v;
  }
  std::string TextOf(const char *key) {
    kvlVAL result;
    EXPECT_FALSE(CallGlobal(kTextOfKey, {S(key)}, result)) << LastError();
    return result.GetTag() == kvlVAL_STRING ? result.GetString().CStr() : "<not a string>";
  }

  gsSTRINGS table;
};

TEST_F(GsKvlLanguageTest, TextsAreReadByKeyAndNarrowed) {
  gsStringsAdd("Greeting", u"Hello");
  gsStringsAdd("Accent", u"caf\u00e9");
  EXPECT_EQ(TextOf("Greeting"), "Hello");
  EXPECT_EQ(TextOf("Accent"), "caf?");
  EXPECT_EQ(TextOf("NoSuchKey"), "");
}

TEST_F(GsKvlLanguageTest, AnUnloadableLanguageAnswersFalse) {
  apCfgVars::Language.SetFromJson(dsJSON::Parse(R"({"german": "no_such_strings_german.str"})", nullptr));
  kvlVAL result;
  ASSERT_FALSE(CallGlobal(kSetLanguage, {S("german")}, result)) << LastError();
  ASSERT_EQ(result.GetTag(), kvlVAL_BOOL);
  EXPECT_FALSE(result.GetBool());
  EXPECT_TRUE(CallGlobal(kSetLanguage, {}, result));  // the count is checked
}

}  // namespace
