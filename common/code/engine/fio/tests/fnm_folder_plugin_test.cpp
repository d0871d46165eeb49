// The folder scan plugin on real folder trees: canonical folders, recursion,
// running numbers, filters, and lookups and opens through the search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/ap/os/ap_os_file.h"
#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "fnm_test_plugin.h"
#include "testing/test_temp_dir.h"

namespace {

// The engine's spelling of a temporary folder: '\' separators, trailing '\'.
std::string Engine(const std::string &path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

class FnmFolderPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Write("Root/Readme.TXT", "readme"));
    ASSERT_TRUE(dir.Write("Root/Sub/Model.msh", "model"));
    ASSERT_TRUE(dir.Write("Root/Sub/Deep/tex.DDS", "tex"));
    ASSERT_TRUE(dir.Write("Root/Other/model.msh", "other"));
    root = dir.File("Root");
    search.Register(&plugin, fnmFolderPluginPriority());
  }
  void TearDown() override { search.Unregister(&plugin); }

  void ScanRoots(std::vector<std::string> roots, bool recursive = true, bool clear = true) {
    dsARRAY<dsSTRING> list;
    for (const std::string &r : roots) list.Add(dsSTRING(r.c_str()));
    plugin.SetRootsAndScan(list, recursive, clear, &search);
  }
  // "folder|name" of every cached record, sorted.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    const fnmCACHE &cache = search.CacheAt(0);
    for (const fnmFILE_RECORD &r : cache.records) out.push_back(std::string(r.folder.CStr()) + "|" + r.name.CStr());
    std::sort(out.begin(), out.end());
    return out;
  }

  qdmtest::TempDir dir;
  std::string root;
  fnmSEARCH search;
  fnmFOLDER_PLUGIN plugin;
};

TEST_F(FnmFolderPlugin, RecordsEveryFileWithItsCanonicalFolder) {
  std::string r = Engine(root);
  std::vector<std::string> expected = {r + "Other\\|model.msh", r + "Sub\\Deep\\|tex.DDS", r + "Sub\\|Model.msh",
                                       r + "|Readme.TXT"};
  std::sort(expected.begin(), expected.end());
  // With and without the trailing separator, with '/' and doubled separators.
  for (const std::string &form : {root, root + "/", r, "/" + root + "//", std::string(root).insert(1, "/")}) {
    ScanRoots({form});
    EXPECT_EQ(Records(), expected) << form;
  }
  // The running numbers of one scan are 0 .. n-1.
  std::set<int64_t> values;
  for (const fnmFILE_RECORD &rec : search.CacheAt(0).records) values.insert(rec.value);
  EXPECT_EQ(values, (std::set<int64_t>{0, 1, 2, 3}));
}

TEST_F(FnmFolderPlugin, NonRecursiveScansRecordOnlyTheRootsOwnFiles) {
  ScanRoots({root, dir.File("Root/Sub")}, false);
  std::string r = Engine(root);
  EXPECT_EQ(Records(), (std::vector<std::string>{r + "Sub\\|Model.msh", r + "|Readme.TXT"}));
}

TEST_F(FnmFolderPlugin, OverlappingAndMissingRootsAddNothingTwice) {
  ScanRoots({root, dir.File("Root/Sub"), dir.File("Missing")});
  EXPECT_EQ(search.CacheAt(0).records.Length(), 4);
}

TEST_F(FnmFolderPlugin, FindsFilesOnDiskIgnoringCaseAndOpensThem) {
  ScanRoots({root});
  std::string r = Engine(root);
  dsSTRING out;
  ASSERT_TRUE(search.FindFile(dsSTRING((root + "/sub").c_str()), "MODEL.MSH", out));
  EXPECT_EQ(std::string(out.CStr()), r + "Sub\\Model.msh");
  ASSERT_TRUE(search.FindFileByName("TEX.dds", out));
  EXPECT_EQ(std::string(out.CStr()), r + "Sub\\Deep\\tex.DDS");
  EXPECT_TRUE(search.FolderExists(dsSTRING((r + "sub\\deep").c_str())));

  EXPECT_EQ(ReadAndRelease(search.OpenFileByPath(dsSTRING((root + "/OTHER/Model.MSH").c_str()))), "other");
  EXPECT_EQ(ReadAndRelease(search.OpenFileByName("readme.txt")), "readme");

  // A file deleted after the scan: its record stays, the open fails cleanly.
  ASSERT_TRUE(osFileDelete(dir.File("Root/Readme.TXT").c_str()));
  EXPECT_TRUE(search.FindFileByName("readme.txt", out));
  EXPECT_EQ(ReadAndRelease(search.OpenFileByName("readme.txt")), "<null>");
}

TEST_F(FnmFolderPlugin, ARootBeginningWithDotIsTheExecutablesFolder) {
  ScanRoots({".\\"}, false);
  std::string exe = Engine(osGetExecutableFolder().CStr());
  ASSERT_GT(search.CacheAt(0).records.Length(), 0);
  for (const fnmFILE_RECORD &rec : search.CacheAt(0).records) EXPECT_EQ(std::string(rec.folder.CStr()), exe);
  dsSTRING out;
  EXPECT_TRUE(search.FindFileByName("fio_tests", out));
}

TEST_F(FnmFolderPlugin, LinkedFoldersAreWalkedAndALinkLoopEnds) {
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("Linked").c_str()));
  ASSERT_TRUE(dir.Write("Linked/far.txt", "far"));
  ASSERT_EQ(::symlink(dir.File("Linked").c_str(), dir.File("Root/Sub/ToLinked").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("Root").c_str(), dir.File("Root/Other/Loop").c_str()), 0);
  ScanRoots({root});
  dsSTRING out;
  ASSERT_TRUE(search.FindFileByName("FAR.TXT", out));
  EXPECT_EQ(std::string(out.CStr()), Engine(root) + "Sub\\ToLinked\\far.txt");
  // The loop is cut at the depth limit, not at the end of the stack.
  EXPECT_GT(search.CountFiles("readme.txt"), 1);
  EXPECT_LE(search.CountFiles("readme.txt"), fnmFOLDER_SCAN_MAX_DEPTH + 1);
}

TEST(FnmCanonicalFolder, Forms) {
  struct CASE {
    const char *in, *out;
  } cases[] = {
      {"", ".\\"}, {"a", "a\\"}, {"a/b//c///", "a\\b\\c\\"}, {"..\\x", "..\\x\\"}, {"\\\\srv\\share", "\\srv\\share\\"},
  };
  for (const CASE &c : cases) EXPECT_STREQ(fnmCanonicalFolder(c.in).CStr(), c.out) << c.in;
}

// Takes over folders named "pack": one record for the folder instead of its files.
class PackFilter : public fnmFOLDER_FILTER {
public:
  void OnScanStart(dsARRAY<fnmFILE_RECORD> &, bool) override { ++starts; }
  bool HandleFolder(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter) override {
    seen.push_back(folder.CStr());
    if (!folder.EndsWith("pack\\", true)) return false;
    fnmFILE_RECORD &r = records.Add(fnmFILE_RECORD());
    r.name = "pack";
    r.folder = folder;
    r.value = counter++;
    return true;
  }
  int starts = 0;
  std::vector<std::string> seen;
};

TEST(FnmFolderFilter, AHandledFolderIsRecordedInsteadOfItsFiles) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("r/a.txt", "a"));
  ASSERT_TRUE(dir.Write("r/Pack/inside.txt", "x"));
  ASSERT_TRUE(dir.Write("r/Pack/deeper/more.txt", "x"));
  PackFilter *filter = new PackFilter;
  fnmSEARCH search;
  {
    fnmFOLDER_PLUGIN plugin(filter);
    search.Register(&plugin, 30);
    dsARRAY<dsSTRING> roots;
    roots.Add(dsSTRING(dir.File("r").c_str()));
    plugin.SetRootsAndScan(roots, true, true, &search);
    EXPECT_EQ(filter->starts, 1);
    EXPECT_EQ(filter->seen.front(), dir.File("r"));  // the root as given
    dsSTRING out;
    EXPECT_FALSE(search.FindFileByName("inside.txt", out));
    EXPECT_FALSE(search.FindFileByName("more.txt", out));
    ASSERT_TRUE(search.FindFileByName("pack", out));
    EXPECT_EQ(std::string(out.CStr()), Engine(dir.File("r")) + "Pack\\pack");
    EXPECT_EQ(search.CacheAt(0).records.Length(), 2);
    search.Unregister(&plugin);
  }  // the plugin destroys its filter
}

// The process-wide search answers the OS layer's case question.
TEST(FnmResolveCase, GivesTheStoredSpellingOfAScannedFile) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Data/Levels/Map01.LVL", "m"));
  fnmFOLDER_PLUGIN plugin;
  fnmGetSearch()->Register(&plugin, fnmFolderPluginPriority());
  dsARRAY<dsSTRING> roots;
  roots.Add(dsSTRING(dir.File("Data").c_str()));
  plugin.SetRootsAndScan(roots, true, true);
  dsSTRING out;
  ASSERT_TRUE(fnmResolveCase(dsSTRING((dir.File("data") + "/levels/map01.lvl").c_str()), out));
  EXPECT_EQ(std::string(out.CStr()), Engine(dir.File("Data")) + "Levels\\Map01.LVL");
  EXPECT_FALSE(fnmResolveCase(dsSTRING((dir.File("data") + "/map01.lvl").c_str()), out));
  EXPECT_TRUE(fnmFileExists(dsSTRING((dir.File("DATA") + "/LEVELS/MAP01.lvl").c_str())));
  EXPECT_EQ(ReadAndRelease(fnmOpenFileOrDisk(dsSTRING((dir.File("data") + "/Levels/MAP01.lvl").c_str()))), "m");
  fnmGetSearch()->Unregister(&plugin);
  // Unknown to the search: opened from the disk as written.
  ASSERT_TRUE(dir.Write("loose.bin", "loose"));
  EXPECT_EQ(ReadAndRelease(fnmOpenFileOrDisk(dsSTRING(dir.File("loose.bin").c_str()))), "loose");
  EXPECT_EQ(ReadAndRelease(fnmOpenFileOrDisk(dsSTRING(dir.File("none.bin").c_str()))), "<null>");
}

}  // namespace
