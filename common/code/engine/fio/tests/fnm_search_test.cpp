// The file-name search over plugins held in memory: priorities, case-blind
// lookups that keep the stored case, folder prefixes, opening with fall-back
// to the next plugin, rescans with and without clearing, the folder iterator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "engine/fio/search/fnm_folder_iterator.h"
#include "engine/fio/search/fnm_search.h"
#include "fnm_test_plugin.h"

namespace {

std::string Find(const fnmSEARCH &search, const char *folder, const char *name) {
  dsSTRING out("<unchanged>");
  search.FindFile(folder, name, out);
  return out.CStr();
}

class FnmSearch : public ::testing::Test {
protected:
  void Scan(MemPlugin &plugin, int32_t priority) {
    search.Register(&plugin, priority);
    search.Rescan(&plugin, true, true);
  }
  fnmSEARCH search;
};

TEST_F(FnmSearch, EqualPrioritiesInsertAtTheBisectionPoint) {
  MemPlugin a, b, c, low, high;
  search.Register(&a, 30);
  search.Register(&b, 30);
  search.Register(&c, 30);
  search.Register(&high, 40);
  search.Register(&low, 20);
  std::vector<fnmPlugin *> order;
  for (int32_t i = 0; i < search.CacheCount(); ++i) order.push_back(search.CacheAt(i).plugin);
  // A lone equal neighbour is passed (b before a); with two, the bisection
  // lands between them (c between b and a).
  EXPECT_EQ(order, (std::vector<fnmPlugin *>{&low, &b, &c, &a, &high}));
  // Register never scans.
  EXPECT_EQ(a.scans, 0);
}

TEST_F(FnmSearch, LowerPriorityShadowsFolderFiles) {
  MemPlugin disk, block;
  disk.Add("data\\tex\\", "rock.dds", "disk");
  block.Add("data\\tex\\", "rock.dds", "block");
  Scan(disk, fnmPRIORITY_FOLDER);
  Scan(block, fnmPRIORITY_CACHE_BLOCK);
  EXPECT_EQ(ReadAndRelease(search.OpenFile("data\\tex\\", "rock.dds")), "block");
  EXPECT_EQ(ReadAndRelease(search.OpenFileByPath("data/tex/ROCK.dds")), "block");
  EXPECT_EQ(ReadAndRelease(search.OpenFileByName("rock.dds")), "block");
  EXPECT_EQ(disk.opened, 0);
}

TEST_F(FnmSearch, CaseBlindLookupsPreferAnExactNameAndKeepTheStoredCase) {
  MemPlugin p;
  p.Add("a\\", "file.txt").Add("b\\", "FILE.TXT").Add("Data\\Sub\\", "Model.MSH").Add("Data\\", "other.msh");
  Scan(p, 30);
  struct CASE {
    const char *folder, *name, *expected;
  } cases[] = {
      {"", "File.Txt", "b\\FILE.TXT"},  // no exact name: the last candidate
      {"", "file.txt", "a\\file.txt"},
      {"", "FILE.TXT", "b\\FILE.TXT"},
      {"", "model.msh", "Data\\Sub\\Model.MSH"},
      {"data/sub", "MODEL.msh", "Data\\Sub\\Model.MSH"},
      {"DATA", "model.msh", "Data\\Sub\\Model.MSH"},  // a prefix reaches sub-folders
      {"data\\sub\\", "other.msh", "<unchanged>"},
      {"c\\", "file.txt", "<unchanged>"},
      {"", "missing", "<unchanged>"},
  };
  for (const CASE &c : cases) EXPECT_EQ(Find(search, c.folder, c.name), c.expected) << c.folder << " " << c.name;

  dsSTRING out;
  ASSERT_TRUE(search.FindFileByName("OTHER.MSH", out));
  EXPECT_STREQ(out.CStr(), "Data\\other.msh");
  ASSERT_TRUE(search.ResolveCase("data/sub/model.msh", out));
  EXPECT_STREQ(out.CStr(), "Data\\Sub\\Model.MSH");
  EXPECT_FALSE(search.ResolveCase("data/model.msh", out));  // the folder must match whole
}

TEST_F(FnmSearch, OpenMatchesFoldersAsGivenAndByPathExactly) {
  MemPlugin p;
  p.Add("data\\", "a.txt", "top").Add("data\\sub\\", "b.txt", "sub");
  Scan(p, 30);
  // FindFile normalises the folder; OpenFile takes it as given.
  EXPECT_EQ(Find(search, "data/sub", "b.txt"), "data\\sub\\b.txt");
  EXPECT_EQ(ReadAndRelease(search.OpenFile("data/sub", "b.txt")), "<null>");
  EXPECT_EQ(ReadAndRelease(search.OpenFile("data\\", "b.txt")), "sub");
  // By path only the folder itself counts.
  EXPECT_EQ(ReadAndRelease(search.OpenFileByPath("data\\b.txt")), "<null>");
  EXPECT_EQ(ReadAndRelease(search.OpenFileByPath("DATA/SUB/B.TXT")), "sub");
}

TEST_F(FnmSearch, AFailedOpenFallsBackToTheNextPlugin) {
  MemPlugin broken, disk;
  broken.Add("x\\", "f.bin", "", false);
  disk.Add("x\\", "f.bin", "disk");
  Scan(broken, 20);
  Scan(disk, 30);
  EXPECT_EQ(ReadAndRelease(search.OpenFileByName("f.bin")), "disk");
  EXPECT_EQ(ReadAndRelease(search.OpenFileByPath("x\\f.bin")), "disk");
  EXPECT_EQ(broken.opened, 2);
  // A lookup without opening stops at the first plugin.
  EXPECT_EQ(Find(search, "", "f.bin"), "x\\f.bin");
}

TEST_F(FnmSearch, FoldersAndCounts) {
  MemPlugin first, second;
  first.Add("data\\levels\\one\\", "a.lvl").Add("data\\levels\\two\\", "a.lvl").Add("Data\\Levels\\Two\\", "b.lvl");
  second.Add("x\\", "a.lvl").Add("y\\", "a.lvl").Add("z\\", "a.lvl").Add("w\\", "c.lvl").Add("deep\\One\\", "q");
  Scan(first, 20);
  Scan(second, 30);

  EXPECT_TRUE(search.FolderExists("data\\levels\\one"));
  EXPECT_TRUE(search.FolderExists("DATA\\LEVELS\\ONE\\"));
  EXPECT_FALSE(search.FolderExists("data\\levels"));  // files only below it
  EXPECT_FALSE(search.FolderExists("data/levels/one"));
  EXPECT_FALSE(search.FolderExists(""));

  dsSTRING out;
  ASSERT_TRUE(search.FindFolderByName("TWO", out));
  // Folders equal but for case collapse into one; which spelling stays is open.
  EXPECT_TRUE(out == "Data\\Levels\\Two\\" || out == "data\\levels\\two\\") << out.CStr();
  EXPECT_EQ(search.CacheAt(0).folders.Length(), 2);
  ASSERT_TRUE(search.FindFolderByName("one", out));
  EXPECT_STREQ(out.CStr(), "data\\levels\\one\\");  // the first plugin answers first
  EXPECT_FALSE(search.FindFolderByName("levels", out));

  EXPECT_EQ(search.CountFiles("A.LVL"), 2);  // the first plugin that has one, not the total
  EXPECT_EQ(search.CountFiles("c.lvl"), 1);
  EXPECT_EQ(search.CountFiles("none"), 0);
}

TEST_F(FnmSearch, RescanKeepsOldRecordsUnlessCleared) {
  MemPlugin p;
  p.Add("d\\", "gone.txt").Add("d\\", "kept.txt").Add("D\\", "KEPT.TXT");
  Scan(p, 30);
  EXPECT_EQ(search.CacheAt(0).records.Length(), 2);  // equal name and folder collapse
  p.files.erase(p.files.begin());
  search.Rescan(&p, true, false);
  EXPECT_EQ(Find(search, "", "gone.txt"), "d\\gone.txt");
  search.Rescan(&p, true, true);
  EXPECT_EQ(Find(search, "", "gone.txt"), "<unchanged>");
  EXPECT_EQ(search.CacheAt(0).records.Length(), 1);
}

TEST_F(FnmSearch, FolderIteratorWalksCachesInPriorityThenFolderOrder) {
  MemPlugin first, second;
  first.Add("lv\\b\\", "2.LVL").Add("lv\\a\\", "1.lvl").Add("lv\\a\\", "skip.txt").Add("other\\", "0.lvl");
  second.Add("LV\\c\\", "3.lvl").Add("lvx\\", "4.lvl");
  Scan(second, 30);
  Scan(first, 20);
  std::vector<std::string> paths;
  for (fnmFOLDER_ITERATOR it("lv/", "lvl", &search); !it.IsEnd(); it.Next()) {
    dsSTRING path;
    it.GetPath(path);
    paths.push_back(path.CStr());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"lv\\a\\1.lvl", "lv\\b\\2.LVL", "LV\\c\\3.lvl"}));

  fnmFOLDER_ITERATOR none("lv", "dds", &search);
  EXPECT_TRUE(none.IsEnd());
  fnmFOLDER_ITERATOR missing("nowhere", "lvl", &search);
  EXPECT_TRUE(missing.IsEnd());
}

class FnmSearchLog : public LogFixture {};

TEST_F(FnmSearchLog, UnregisteringTwiceReportsTheSecondCall) {
  Start();
  fnmSEARCH search;
  MemPlugin p;
  p.Add("d\\", "x");
  search.Register(&p, 30);
  search.Rescan(&p, false, false);
  search.Unregister(&p);
  EXPECT_EQ(search.CacheCount(), 0);
  apLogUpdateIfReady();
  auto count = [this] {
    int n = 0;
    for (const CapturedRecord &r : capture->records)
      if (r.text == "Can't unregister fnmPlugin. It wasn't found" && r.category == "engine/fnm_search") ++n;
    return n;
  };
  EXPECT_EQ(count(), 0);
  search.Unregister(&p);
  apLogUpdateIfReady();
  EXPECT_EQ(count(), 1);
  bool scanned = false;
  for (const CapturedRecord &r : capture->records)
    scanned |= r.text == "Scanning file system started..." && r.category == "engine/startup/fnm_cache";
  EXPECT_TRUE(scanned);
}

}  // namespace
