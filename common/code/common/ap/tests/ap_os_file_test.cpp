// Files and directories by path: open modes, directory creation, sizes,
// attributes, renames and case-insensitive names.
#include "common/ap/os/ap_os_file.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

TEST(apOsFile, OpenModesCreateAppendAndMakeDirectories) {
  qdmtest::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
  // 0x02A: write, create, and the missing out/logs folder is made.
  osFILE_HANDLE h = osFileOpen((dir.Path() + "\\out\\logs\\new.txt").c_str(), 0x02A);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(osFileWrite(h, "abc", 3), 3);
  EXPECT_TRUE(osFileClose(h));
  EXPECT_TRUE(osIsDirectory(dir.File("out/logs").c_str()));

  // 0x024: append to the existing file; a missing one is created.
  h = osFileOpen(dir.File("out/logs/new.txt").c_str(), 0x024);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(osFileWrite(h, "de", 2), 2);
  osFileClose(h);
  EXPECT_EQ(dir.Read("out/logs/new.txt"), "abcde");
  h = osFileOpen(dir.File("out/other.txt").c_str(), 0x024);
  ASSERT_NE(h, nullptr);
  osFileClose(h);
  EXPECT_EQ(osFileGetSize(dir.File("out/other.txt").c_str()), 0);

  // Read needs an existing file; without 0x020 missing folders stay missing.
  EXPECT_EQ(osFileOpen(dir.File("none.txt").c_str(), osFILE_READ), nullptr);
  EXPECT_EQ(osFileOpen(dir.File("no/dir/x.txt").c_str(), 0x00A), nullptr);
  EXPECT_EQ(osFileGetSize(dir.File("none.txt").c_str()), -1);
  EXPECT_EQ(osFileOpen(dir.File("out").c_str(), osFILE_READ), nullptr);  // a folder is not a file

  // Positioned reads leave the file pointer alone.
  h = osFileOpen(dir.File("out/logs/new.txt").c_str(), 0x003);
  ASSERT_NE(h, nullptr);
  char buf[8] = {};
  EXPECT_EQ(osFileReadAt(h, buf, 3, 2), 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(osFileReadAt(h, buf, 3, 5), 0);
  EXPECT_EQ(osFileRead(h, buf, 8), 5);
  EXPECT_EQ(osFileSeek(h, -2, 2), 3);
  EXPECT_TRUE(osFileTruncateAt(h, 3));
  EXPECT_EQ(osFileGetHandleSize(h), 3);
  osFileClose(h);
}

TEST(apOsFile, DirectoryTreesAndRemoval) {
  qdmtest::TempDir dir;
  EXPECT_FALSE(osCreateDirectoryTree(""));
  EXPECT_TRUE(osCreateDirectoryTree(dir.File("a/b/c").c_str()));
  EXPECT_TRUE(osIsDirectory(dir.File("a/b/c").c_str()));
  EXPECT_TRUE(osCreateDirectoryTree(dir.File("a/b").c_str()));
  ASSERT_TRUE(dir.Write("a/file", "x"));
  EXPECT_FALSE(osCreateDirectoryTree(dir.File("a/file/d").c_str()));
  EXPECT_TRUE(osEnsureDirectory(dir.File("a/e").c_str()));
  EXPECT_TRUE(osEnsureDirectory(dir.File("a/e").c_str()));
  EXPECT_FALSE(osEnsureDirectory(dir.File("a/file").c_str()));
  EXPECT_FALSE(osDirectoryRemove(dir.File("a/b").c_str()));  // not empty: logged and refused
  EXPECT_TRUE(osDirectoryRemove(dir.File("a/b/c").c_str()));
  EXPECT_FALSE(osFileExists(dir.File("a/b/c").c_str()));
}

TEST(apOsFile, GameDataNamesResolveIgnoringCase) {
  qdmtest::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("Data").c_str(), 0755), 0);
  ASSERT_TRUE(dir.Write("Data/Level.Bin", "12345"));
  std::string blind = dir.Path() + "\\DATA\\level.bin";
  EXPECT_TRUE(osFileExists(blind.c_str()));
  EXPECT_EQ(osFileGetSize(blind.c_str()), 5);
  osFILE_HANDLE h = osFileOpen(blind.c_str(), osFILE_READ);
  ASSERT_NE(h, nullptr);
  osFileClose(h);
  // Open-always finds the stored name rather than making a second file.
  h = osFileOpen(blind.c_str(), osFILE_READ | osFILE_WRITE);
  ASSERT_NE(h, nullptr);
  osFileClose(h);
  EXPECT_EQ(dir.Read("Data/Level.Bin"), "12345");
}

TEST(apOsFile, AttributesTimesRenameAndDelete) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.txt", "aa"));
  ASSERT_TRUE(dir.Write("b.txt", "bb"));
  std::string a = dir.File("a.txt"), b = dir.File("b.txt"), c = dir.File("c.txt");
  EXPECT_EQ(osFileGetAttributes(a.c_str()), static_cast<uint32_t>(osFILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(osFileGetAttributes(c.c_str()), osFILE_ATTRIBUTES_INVALID);
  EXPECT_TRUE(osFileGetAttributes(dir.Path().c_str()) & osFILE_ATTRIBUTE_DIRECTORY);

  uint64_t t = 0;
  ASSERT_TRUE(osFileGetTime(a.c_str(), &t));
  osFileSetTime(b.c_str(), t + 50000000ull);  // five seconds later
  EXPECT_TRUE(osFileIsNewer(b.c_str(), a.c_str()));
  EXPECT_FALSE(osFileIsNewer(a.c_str(), b.c_str()));
  uint64_t tb = 0;
  ASSERT_TRUE(osFileGetTime(b.c_str(), &tb));
  EXPECT_EQ(tb, t + 50000000ull);
  osFILE_STAT st;
  ASSERT_TRUE(osFileStat(b.c_str(), &st));
  EXPECT_EQ(st.size, 2);
  EXPECT_EQ(static_cast<uint64_t>(st.writeTime), tb / 10000000ull - 11644473600ull);

  // A move never replaces an existing file.
  EXPECT_FALSE(osFileRename(a.c_str(), b.c_str()));
  EXPECT_EQ(dir.Read("b.txt"), "bb");
  EXPECT_TRUE(osFileRename(a.c_str(), c.c_str()));
  EXPECT_FALSE(osFileExists(a.c_str()));
  EXPECT_TRUE(osFileDelete(c.c_str()));
  EXPECT_FALSE(osFileDelete(c.c_str()));
}

TEST(apOsFile, FindListsEveryEntryAsStored) {
  qdmtest::TempDir dir;
  osFIND_DATA fd;
  EXPECT_EQ(osFindFirst(dir.File("missing").c_str(), &fd), 0);
  ASSERT_TRUE(dir.Write("MixedCase.TXT", "1234"));
  ASSERT_EQ(::mkdir(dir.File("Sub").c_str(), 0755), 0);
  intptr_t h = osFindFirst(dir.Path().c_str(), &fd);
  ASSERT_NE(h, 0);
  std::string seen;
  do {
    std::string name = fd.name;
    if (name == "MixedCase.TXT") {
      EXPECT_EQ(fd.size, 4);
    }
    seen += name + (osFindIsDirectory(&fd) ? "/ " : " ");
  } while (osFindNext(h, &fd));
  osFindClose(h);
  EXPECT_NE(seen.find("MixedCase.TXT "), std::string::npos);
  EXPECT_NE(seen.find("Sub/ "), std::string::npos);
  EXPECT_NE(seen.find("../ "), std::string::npos);
}

TEST(apOsFile, EraseDirectoryKeepsNamedEntries) {
  qdmtest::TempDir dir;
  dsARRAY<dsSTRING> removed;
  removed.Add(dsSTRING("stale"));
  EXPECT_TRUE(osEraseDirectory(dir.File("missing").c_str(), &removed, nullptr, false));
  EXPECT_EQ(removed.Length(), 0);

  ASSERT_TRUE(osCreateDirectoryTree(dir.File("t/a/b").c_str()));
  ASSERT_TRUE(dir.Write("t/a/b/x.txt", "x"));
  ASSERT_TRUE(dir.Write("t/a/Keep.LOG", "k"));
  ASSERT_TRUE(dir.Write("t/y.txt", "y"));
  dsARRAY<dsSTRING> keep;
  keep.Add(dsSTRING("keep.log"));
  EXPECT_TRUE(osEraseDirectory(dir.File("t").c_str(), &removed, &keep, false));
  EXPECT_EQ(removed.Length(), 3);  // x.txt, b, y.txt
  EXPECT_TRUE(osFileExists(dir.File("t/a/Keep.LOG").c_str()));
  EXPECT_FALSE(osFileExists(dir.File("t/a/b").c_str()));
  EXPECT_FALSE(osFileExists(dir.File("t/y.txt").c_str()));

  EXPECT_TRUE(osEraseDirectory(dir.File("t").c_str(), nullptr, nullptr, true));
  EXPECT_TRUE(osIsDirectory(dir.File("t").c_str()));
  EXPECT_FALSE(osFileExists(dir.File("t/a").c_str()));
  EXPECT_TRUE(osEraseDirectory(dir.File("t").c_str(), nullptr, nullptr, false));
  EXPECT_FALSE(osFileExists(dir.File("t").c_str()));
}
