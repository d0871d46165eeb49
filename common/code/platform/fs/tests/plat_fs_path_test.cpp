// Engine path translation and case-insensitive resolution.
#include "platform/fs/plat_fs_path.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(platFsPath, BackslashesBecomeSlashes) {
  EXPECT_EQ(platFsSystemPath("data\\maps\\a.bin"), "data/maps/a.bin");
  EXPECT_EQ(platFsSystemPath("\\abs\\x"), "/abs/x");
  EXPECT_EQ(platFsSystemPath("abc", 2), "ab");
  EXPECT_EQ(platFsSystemPath(nullptr), "");
}

TEST(platFsPath, ResolvesMissingNamesIgnoringCase) {
  qdmtest::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("Data").c_str(), 0755), 0);
  ASSERT_TRUE(dir.Write("Data/Level.BIN", "x"));
  // Exact names come back unchanged; a case-blind name finds the stored one.
  EXPECT_EQ(platFsResolve(dir.File("Data/Level.BIN").c_str()), dir.File("Data/Level.BIN"));
  EXPECT_EQ(platFsResolve((dir.Path() + "\\data\\level.bin").c_str()), dir.File("Data/Level.BIN"));
  // Nothing matches: the translated path is handed back so the open fails.
  EXPECT_EQ(platFsResolve(dir.File("data/missing.bin").c_str()), dir.File("data/missing.bin"));
  // A new file keeps its own name inside the case-resolved folder.
  EXPECT_EQ(platFsResolve(dir.File("DATA/New.txt").c_str(), -1, true), dir.File("Data/New.txt"));
}

TEST(platFsPath, RealPathsResolveLinksAndDots) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("in/a.txt", "x"));
  ASSERT_TRUE(dir.Write("out/b.txt", "y"));
  ASSERT_EQ(::symlink(dir.File("out").c_str(), dir.File("in/link").c_str()), 0);
  std::string base = platFsRealPath(dir.Path().c_str());
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(platFsRealPath(dir.File("in/link/b.txt").c_str()), base + "/out/b.txt");
  EXPECT_EQ(platFsRealPath((dir.Path() + "\\in\\..\\IN\\A.TXT").c_str()), base + "/in/a.txt");
  EXPECT_EQ(platFsRealPath(dir.File("in/missing").c_str()), "");
  EXPECT_EQ(platFsRealPath(""), "");
}
