// Exclusive file locks between two opens of one file.
#include "platform/fs/plat_fs_lock.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(platFsLock, SecondOpenIsRefusedUntilTheFirstCloses) {
  qdmtest::TempDir dir;
  std::string path = dir.File("held.log");
  int first = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  int second = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(platFsTryLockExclusive(first));
  // The same descriptor may take its own lock again; another open may not.
  EXPECT_TRUE(platFsTryLockExclusive(first));
  EXPECT_FALSE(platFsTryLockExclusive(second));
  ::close(first);
  EXPECT_TRUE(platFsTryLockExclusive(second));
  ::close(second);
  EXPECT_FALSE(platFsTryLockExclusive(-1));
}
