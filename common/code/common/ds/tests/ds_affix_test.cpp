// Affix aliases: loading the table from a sheet and expanding references.
#include <gtest/gtest.h>

#include <string>

#include "testing/log_capture.h"
#include "common/ds/ds_affix.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

class DsAffix : public ::testing::Test {
protected:
  void SetUp() override {
    psSECTION root = ParseSheet(
        "value = \"inherited\"\n"
        "aliases {\n"
        "  xWall { value = \"&wall&solid\" }\n"
        "  Door { value = \"&door\" }\n"
        "  Count { value = 3 }\n"
        "  Gone = 1\n"
        "  Bare { }\n"
        "}\n");
    // A second definition of a name loses to the first.
    psSECTION dup;
    dup.Create();
    dup.SetValue("value", psMakeStringValue("second"));
    psSECTION aliases = root.GetSection("aliases");
    ASSERT_TRUE(aliases.SetKeyValue("Door", psVALUE::FromSection(dup), psSTORE_APPEND));
    dsLoadAffixAliases(root);
  }
  void TearDown() override { dsLoadAffixAliases(psSECTION()); }
  std::string Expand(const char *text) {
    dsSTRING s(text);
    dsExpandAffixAliases(s);
    return s.CStr();
  }
};

TEST_F(DsAffix, LoadsSortedWithTheFirstDefinitionWinning) {
  const dsARRAY<dsAFFIX_ALIAS> &t = dsGetAffixAliases();
  ASSERT_EQ(t.Length(), 5);
  const char *names[] = {"Bare", "Count", "Door", "Gone", "xWall"};
  const char *values[] = {"", "3", "&door", "", "&wall&solid"};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(t[i].name.CStr(), names[i]);
    EXPECT_STREQ(t[i].value.CStr(), values[i]);
  }
}

TEST_F(DsAffix, ExpandsKnownReferencesInPlace) {
  struct Case { const char *in; const char *out; } cases[] = {
      {"&xWall", "&wall&solid"},
      {"&xDoor&xCount&big", "&door3&big"},  // the closing ampersand stays
      {"a&xGone&b", "a&b"},
      {"plain &text", "plain &text"},
      {"&xUnknown&xDoor", "&xUnknown&door"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

class DsAffixLog : public LogFixture {};

TEST_F(DsAffixLog, UndefinedUpperCaseNamesAreLogged) {
  psSECTION root = ParseSheet("aliases { Door { value = \"&door\" } }\n");
  dsLoadAffixAliases(root);
  Start();
  dsSTRING text("&xMissing&xlower&xDoor");
  dsExpandAffixAliases(text);
  EXPECT_STREQ(text.CStr(), "&xMissing&xlower&door");
  apLogUpdateIfReady();
  std::vector<std::string> texts;
  for (const CapturedRecord &r : capture->records)
    if (r.category == "engine/scene" && r.text.find("(log before init)") == std::string::npos) texts.push_back(r.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Undefined affix alias 'Missing'"});
  dsLoadAffixAliases(psSECTION());
}

TEST_F(DsAffix, EmptyTableChangesNothing) {
  dsLoadAffixAliases(psSECTION());
  EXPECT_EQ(dsGetAffixAliases().Length(), 0);
  EXPECT_EQ(Expand("&xWall"), "&xWall");
}

}  // namespace
