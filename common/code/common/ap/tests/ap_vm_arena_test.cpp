#include "common/ap/memory/ap_vm_arena.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ApVmArena, WindowsGrowFromBothEndsAndTrim) {
  apVM_ARENA a;
  const int32_t g = 65536, size = 1 << 20;
  a.Init(size, g);
  ASSERT_NE(a.base, nullptr);
  EXPECT_EQ(a.lowEnd, a.base);
  EXPECT_EQ(a.highStart, a.base + size);
  a.CommitLow(a.base + 1);
  EXPECT_EQ(a.lowEnd, a.base + g);
  std::memset(a.base, 1, g);  // committed: writable
  a.CommitLow(a.base + g + 1);
  EXPECT_EQ(a.lowEnd, a.base + 2 * g);
  a.CommitHigh(a.base + size - 1);
  EXPECT_EQ(a.highStart, a.base + size - g);
  std::memset(a.highStart, 2, g);
  a.Trim(a.base, a.base + size);
  EXPECT_EQ(a.lowEnd, a.base);
  EXPECT_EQ(a.highStart, a.base + size);
  a.Release();
  EXPECT_EQ(a.base, nullptr);
  EXPECT_EQ(a.size, 0);

  apVM_ARENA zero;  // all zero words
  zero.Release();  // a never-initialised arena is only cleared
  EXPECT_EQ(zero.base, nullptr);
}
