// The path alias table: plain and search forms, unresolving, the order of
// first and latest adds, the property-sheet form, and names from data that
// try to leave their alias's folder.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/ps/ps_section.h"
#include "testing/log_capture.h"
#include "engine/fio/alias/res_alias_table.h"
#include "engine/fio/search/fnm_search.h"
#include "fnm_test_plugin.h"
#include "testing/test_ps_sheet.h"

namespace {

std::string S(const dsSTRING &s) { return s.CStr(); }

class AliasTable : public ::testing::Test {
protected:
  void SetUp() override {
    disk.Add("game\\ps\\", "Hero.ps").Add("game\\ps\\weapons\\", "sword.ps").Add("game\\db\\units\\tank.tpl\\", "x");
    search.Register(&disk, 30);
    search.Rescan(&disk, true, true);
    table.Add("ps", "Game/PS", true, false);
    table.Add("db", "game\\db", true, true);
    table.Add("raw", "game\\raw", false, false);
  }
  MemPlugin disk;
  fnmSEARCH search;
  resALIAS_TABLE table{&search};
};

TEST_F(AliasTable, ResolvesBothForms) {
  struct CASE {
    const char *name;
    bool direct;
    const char *expected;
  } cases[] = {
      {"<ps>\\hero.ps", false, "game\\ps\\hero.ps"},      // plain: folder + rest
      {"<ps>:HERO.PS", false, "game\\ps\\Hero.ps"},       // search: the stored spelling
      {"<ps>:sword.ps", false, "game\\ps\\weapons\\sword.ps"},
      {"<ps>:missing.ps", false, ""},
      {"<ps>:sword.ps", true, "game\\ps\\sword.ps"},      // direct: joined, no search
      {"<ps>:", false, "game\\ps"},
      {"<db>:tank.tpl", false, "game\\db\\units\\tank.tpl\\"},  // every plugin: a folder
      {"<db>:nothing.tpl", false, ""},
      {"<nope>\\x", false, "<nope>\\x"},                  // unknown alias, plain: unchanged
      {"<nope>:x", false, ""},
      {"c:\\tools\\x.ps", false, "c:\\tools\\x.ps"},       // a drive's colon does not follow '>'
      {"<ps\\x.ps", false, "<ps\\x.ps"},
      {"plain\\name", false, "plain\\name"},
  };
  for (const CASE &c : cases) EXPECT_EQ(S(table.Resolve(c.name, c.direct)), c.expected) << c.name;
  resALIAS_RECORD record;
  EXPECT_EQ(S(table.Expand("<db>\\u", &record)), "game\\db\\u");
  EXPECT_TRUE(record.everyPlugin && record.searchable);
  EXPECT_EQ(S(record.alias), "db");
  EXPECT_EQ(S(table.GetFolder("ps")), "game\\ps");
  EXPECT_EQ(S(table.GetFolder("PS")), "");  // aliases keep their case
}

TEST_F(AliasTable, UnresolvesToTheSearchFormOnlyForSearchableAliases) {
  std::string path = S(table.Resolve("<ps>\\Weapons\\Sword.ps", false));
  EXPECT_EQ(S(table.Unresolve(path.c_str(), false)), "<ps>:sword.ps");
  EXPECT_EQ(S(table.Unresolve(path.c_str(), true)), "<ps>\\weapons\\sword.ps");
  EXPECT_EQ(S(table.Unresolve("GAME\\RAW\\a.bin", false)), "<raw>\\a.bin");
  EXPECT_EQ(S(table.Unresolve("Elsewhere\\A.bin", false)), "elsewhere\\a.bin");
  // Both folders prefix the path: the record added later decides.
  table.Add("weapons", "game\\ps\\weapons", false, false);
  EXPECT_EQ(S(table.Unresolve(path.c_str(), false)), "<weapons>\\sword.ps");
}

TEST_F(AliasTable, ALaterAddChangesResolveButNotUnresolve) {
  table.Add("ps", "other\\ps", false, false);
  EXPECT_EQ(S(table.Resolve("<ps>\\a.ps", false)), "other\\ps\\a.ps");
  EXPECT_EQ(S(table.Unresolve("game\\ps\\a.ps", false)), "<ps>:a.ps");
  EXPECT_EQ(S(table.Unresolve("other\\ps\\a.ps", false)), "other\\ps\\a.ps");
  // Remove and Add again: both views follow.
  EXPECT_EQ(table.Remove("ps"), 2);
  EXPECT_EQ(table.Remove("ps"), -1);
  table.Add("ps", "other\\ps", false, false);
  EXPECT_EQ(S(table.Unresolve("other\\ps\\a.ps", false)), "<ps>\\a.ps");
  EXPECT_EQ(S(table.Records()[table.Records().Length() - 1].alias), "ps");
  table.Clear();
  EXPECT_EQ(S(table.Resolve("<ps>\\a.ps", false)), "<ps>\\a.ps");
}

TEST(AliasTableSection, RoundTripsTheFlags) {
  psSECTION in = qdmtest::ParseSheet("both = \":/Data\\\\DB\"\nsearch = \":data\\\\ps\"\n"
                                     "plain = \"/abs/folder\"\nnumber = 5\n");
  resALIAS_TABLE table;
  table.LoadFromSection(in);
  ASSERT_EQ(table.Records().Length(), 3);  // only string values
  const resALIAS_RECORD &both = table.Records()[0];
  EXPECT_TRUE(both.searchable && both.everyPlugin);
  EXPECT_EQ(S(both.folder), "data\\db");
  EXPECT_TRUE(table.Records()[1].searchable && !table.Records()[1].everyPlugin);
  const resALIAS_RECORD &plain = table.Records()[2];
  EXPECT_FALSE(plain.searchable || plain.everyPlugin);
  EXPECT_EQ(S(plain.folder), "\\abs\\folder");  // a "/" without ':' is part of the folder

  psSECTION out;
  out.Create();
  table.SaveToSection(out);
  EXPECT_EQ(S(out.GetString("both", "")), ":/data\\db");
  EXPECT_EQ(S(out.GetString("search", "")), ":data\\ps");
  EXPECT_EQ(S(out.GetString("plain", "")), "\\abs\\folder");
  resALIAS_TABLE again;
  again.LoadFromSection(out);
  EXPECT_EQ(S(again.Resolve("<both>\\x", false)), "data\\db\\x");
  EXPECT_TRUE(again.Records().Length() == 3);
}

class AliasEscape : public LogFixture {};

TEST_F(AliasEscape, NamesThatLeaveTheirFolderResolveToNothing) {
  Start();
  fnmSEARCH search;
  resALIAS_TABLE table(&search);
  table.Add("ps", "game\\ps", true, false);
  table.Add("root", "", false, false);
  for (const char *name : {"<ps>\\..\\..\\etc\\passwd", "<ps>/sub/../../x", "<ps>:..\\secret", "<ps>\\..",
                           "<ps>\\c:\\windows\\x", "<root>/etc/passwd", "<root>\\\\server\\share"}) {
    EXPECT_EQ(S(table.Resolve(name, true)), "") << name;
    EXPECT_EQ(S(table.Resolve(name, false)), "") << name;
  }
  // Dots inside names are fine.
  EXPECT_EQ(S(table.Resolve("<ps>\\a..b\\..c", false)), "game\\ps\\a..b\\..c");
  EXPECT_EQ(S(table.Resolve("<root>a\\b", false)), "a\\b");
  apLogUpdateIfReady();
  int reports = 0;
  for (const CapturedRecord &r : capture->records)
    if (r.category == "engine/fileio" && r.text.find("leaves the folder of its alias") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 14);
}

}  // namespace
