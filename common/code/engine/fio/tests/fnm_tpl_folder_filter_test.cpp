// The template folder filter on real folder trees: one record per template
// folder, duplicates reported, and empty duplicates removed from the disk
// only when the filter was made to remove them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ap/os/ap_os_file.h"
#include "testing/log_capture.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/fio/search/fnm_tpl_folder_filter.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Engine(const std::string &path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

class FnmTplFilter : public LogFixture {
protected:
  void Scan(bool deleteEmpty, std::vector<std::string> roots) {
    Start();
    plugin.reset(fnmCreateFolderPluginOfType("ignoreTpl", deleteEmpty));
    ASSERT_NE(plugin, nullptr);
    search.Register(plugin.get(), fnmFolderPluginPriority());
    dsARRAY<dsSTRING> list;
    for (const std::string &r : roots) list.Add(dsSTRING(dir.File(r).c_str()));
    plugin->SetRootsAndScan(list, true, true, &search);
    apLogUpdateIfReady();
  }
  void TearDown() override {
    if (plugin) search.Unregister(plugin.get());
    LogFixture::TearDown();
  }
  // "folder|name" of every record, sorted.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const fnmFILE_RECORD &r : search.CacheAt(0).records)
      out.push_back(std::string(r.folder.CStr()) + "|" + r.name.CStr());
    std::sort(out.begin(), out.end());
    return out;
  }
  int Count(int level, const std::string &start) const {
    int n = 0;
    for (const CapturedRecord &r : capture->records)
      if (r.level == level && r.category == "engine/startup/fnm_cache" && r.text.rfind(start, 0) == 0) ++n;
    return n;
  }
  bool Exists(const std::string &path) const { return osIsDirectory(dir.File(path).c_str()); }

  qdmtest::TempDir dir;
  fnmSEARCH search;
  std::unique_ptr<fnmFOLDER_PLUGIN> plugin;
};

TEST_F(FnmTplFilter, ATemplateFolderIsOneRecordWithoutItsFiles) {
  ASSERT_TRUE(dir.Write("db/units/Tank.tpl/tank.mesh", "m"));
  ASSERT_TRUE(dir.Write("db/units/Tank.tpl/inner/x.txt", "x"));
  ASSERT_TRUE(dir.Write("db/units/JEEP.TPL/jeep.mesh", "m"));
  ASSERT_TRUE(dir.Write("db/readme.txt", "r"));
  Scan(false, {"db"});
  std::string db = Engine(dir.File("db"));
  EXPECT_EQ(Records(), (std::vector<std::string>{db + "units\\JEEP.TPL\\|JEEP.TPL", db + "units\\Tank.tpl\\|Tank.tpl",
                                                 db + "|readme.txt"}));
  EXPECT_EQ(Count(apLOG_LEVEL_WARNING, "FnmCache found tpl folders"), 0);
}

TEST_F(FnmTplFilter, NamesDifferingOnlyInCaseAreNotDuplicates) {
  ASSERT_TRUE(dir.Write("a/Tank.tpl/a.mesh", "m"));
  ASSERT_TRUE(dir.Write("b/tank.tpl/b.mesh", "m"));
  Scan(true, {"a", "b"});
  EXPECT_EQ(Count(apLOG_LEVEL_WARNING, "FnmCache found tpl folders"), 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{Engine(dir.File("a")) + "Tank.tpl\\|Tank.tpl",
                                                 Engine(dir.File("b")) + "tank.tpl\\|tank.tpl"}));
}

TEST_F(FnmTplFilter, ARootThatIsATemplateKeepsItsWholeName) {
  ASSERT_TRUE(dir.Write("solo.tpl/a.mesh", "m"));
  Scan(false, {"solo.tpl"});
  EXPECT_EQ(Records(), (std::vector<std::string>{Engine(dir.File("solo.tpl")) + "|solo.tpl"}));
}

struct DUPLICATE_CASE {
  bool firstHasFiles, secondHasFiles, deleteEmpty;
  bool firstStays, secondStays;
  const char *recordRoot;  // the root whose folder the record names
  int errors;
};

class FnmTplDuplicates : public FnmTplFilter, public ::testing::WithParamInterface<DUPLICATE_CASE> {};

TEST_P(FnmTplDuplicates, AreReportedAndRemovedOnlyWhenAsked) {
  const DUPLICATE_CASE &c = GetParam();
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("a/t.tpl").c_str()));
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("b/t.tpl").c_str()));
  if (c.firstHasFiles) {
    ASSERT_TRUE(dir.Write("a/t.tpl/one.mesh", "1"));
  }
  if (c.secondHasFiles) {
    ASSERT_TRUE(dir.Write("b/t.tpl/two.mesh", "2"));
  }
  Scan(c.deleteEmpty, {"a", "b"});

  EXPECT_EQ(Count(apLOG_LEVEL_WARNING, "FnmCache found tpl folders with have similar name:"), 1);
  EXPECT_EQ(Count(apLOG_LEVEL_ERROR, "Both tpl folders are not empty::"), c.errors);
  EXPECT_EQ(Exists("a/t.tpl"), c.firstStays);
  EXPECT_EQ(Exists("b/t.tpl"), c.secondStays);
  ASSERT_EQ(search.CacheAt(0).records.Length(), 1);
  const fnmFILE_RECORD &r = search.CacheAt(0).records[0];
  EXPECT_EQ(std::string(r.folder.CStr()), Engine(dir.File(std::string(c.recordRoot) + "/t.tpl")));
  EXPECT_EQ(r.value, 0);
  if (!c.deleteEmpty) {
    EXPECT_EQ(Count(apLOG_LEVEL_WARNING, "Tpl folder is empty. Delete it."), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FnmTplDuplicates,
    ::testing::Values(
        // first, second holds files; removal asked; first, second left on disk; record; errors
        DUPLICATE_CASE{false, true, true, false, true, "b", 0}, DUPLICATE_CASE{false, true, false, true, true, "b", 0},
        DUPLICATE_CASE{true, false, true, true, false, "a", 0}, DUPLICATE_CASE{true, false, false, true, true, "a", 0},
        DUPLICATE_CASE{false, false, true, false, false, "a", 0},
        DUPLICATE_CASE{false, false, false, true, true, "a", 0},
        DUPLICATE_CASE{true, true, true, true, true, "a", 1}));

TEST(FnmFolderPluginType, ConfiguredTypes) {
  std::unique_ptr<fnmFOLDER_PLUGIN> plain(fnmCreateFolderPluginOfType("default"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Filter(), nullptr);
  std::unique_ptr<fnmFOLDER_PLUGIN> tpl(fnmCreateFolderPluginOfType("ignoreTpl"));
  ASSERT_NE(tpl, nullptr);
  EXPECT_NE(dynamic_cast<fnmTPL_FOLDER_FILTER *>(tpl->Filter()), nullptr);
  EXPECT_EQ(fnmCreateFolderPluginOfType("IgnoreTpl"), nullptr);
}

}  // namespace
