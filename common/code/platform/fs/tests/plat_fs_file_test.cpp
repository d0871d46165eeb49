// Open flags and the engine's creation rules over POSIX descriptors.
#include "platform/fs/plat_fs_file.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// The crash path writes its hand-off files with these flags: a name that
// already exists, or a link planted in its place, must never be opened.
TEST(platFsFile, ExclusiveCreateRefusesExistingNamesAndLinks) {
  qdmtest::TempDir dir;
  const uint32_t fresh = platFS_OPEN_WRITE | platFS_OPEN_CREATE | platFS_OPEN_EXCLUSIVE | platFS_OPEN_NO_FOLLOW;
  int fd = platFsOpen(dir.File("new.txt").c_str(), fresh, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platFsWriteFully(fd, "abc", 3), 3);
  platFS_STAT st;
  ASSERT_TRUE(platFsStatOf(fd, &st));
  EXPECT_EQ(st.mode & 0777u, 0600u);
  EXPECT_TRUE(platFsClose(fd));

  EXPECT_LT(platFsOpen(dir.File("new.txt").c_str(), fresh, 0600), 0);
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(::symlink(dir.File("target.txt").c_str(), dir.File("link.txt").c_str()), 0);
  EXPECT_LT(platFsOpen(dir.File("link.txt").c_str(), fresh, 0600), 0);
  EXPECT_NE(::access(dir.File("target.txt").c_str(), F_OK), 0);
}

TEST(platFsFile, CreationRulesOpenTruncateAndRefuseFolders) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("Data.bin", "123456"));
  char buffer[8] = {};
  // Open existing finds the file under another case and reads it whole.
  int fd = platFsOpenByRule(dir.File("data.BIN").c_str(), 3, true, false, false, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platFsReadFully(fd, buffer, 8), 6);
  EXPECT_EQ(platFsReadFullyAt(fd, buffer, 2, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "56");
  EXPECT_TRUE(platFsClose(fd));
  // Truncate existing empties it; create new fails on it.
  fd = platFsOpenByRule(dir.File("Data.bin").c_str(), 5, false, true, false, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platFsSizeOf(fd), 0);
  EXPECT_TRUE(platFsClose(fd));
  EXPECT_LT(platFsOpenByRule(dir.File("Data.bin").c_str(), 1, false, true, false, true), 0);
  EXPECT_EQ(errno, EEXIST);
  // A folder is not a file, and an unknown rule is refused.
  ASSERT_TRUE(platFsMakeDirectory(dir.File("sub").c_str()));
  EXPECT_LT(platFsOpenByRule(dir.File("sub").c_str(), 3, true, false, false, true), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_LT(platFsOpenByRule(dir.File("Data.bin").c_str(), 9, true, false, false, true), 0);
  EXPECT_EQ(errno, EINVAL);
}

// A folder walk needs to know which entries to descend, links included,
// without a lookup of every plain file.
TEST(platFsFile, DirNextFollowTellsFoldersThroughLinks) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("d/sub/f.txt", "x"));
  ASSERT_TRUE(dir.Write("d/file.txt", "x"));
  ASSERT_EQ(::symlink(dir.File("d/sub").c_str(), dir.File("d/to_sub").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("d/file.txt").c_str(), dir.File("d/to_file").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("d/none").c_str(), dir.File("d/dangling").c_str()), 0);
  platFS_DIR d = platFsDirOpen(dir.File("d").c_str());
  ASSERT_NE(d, nullptr);
  std::string folders, files;
  bool isDir = false;
  while (const char *name = platFsDirNextFollow(d, &isDir)) {
    if (name[0] == '.') continue;
    (isDir ? folders : files) += std::string(name) + ";";
  }
  platFsDirClose(d);
  EXPECT_TRUE(folders == "sub;to_sub;" || folders == "to_sub;sub;") << folders;
  EXPECT_EQ(files.size(), std::string("file.txt;to_file;dangling;").size()) << files;
}
