#include "common/ds/ds_sliding_window.h"

#include <gtest/gtest.h>

namespace {
netGALVOR_SLIDING_WINDOW Window(int32_t capacity) {
  netGALVOR_SLIDING_WINDOW w;
  w.capacity = w.ringSize = capacity;
  w.high = -1;
  w.Init(true, 0);
  return w;
}
}  // namespace

TEST(NetSlidingWindow, SlotsFollowTheRing) {
  netGALVOR_SLIDING_WINDOW w = Window(256);
  EXPECT_EQ(w.GetSpan(), 0);
  EXPECT_EQ(w.GetSlot(1), -1);
  EXPECT_EQ(w.GetFirst(), 1);
  w.Extend(3);
  EXPECT_EQ(w.GetSpan(), 3);
  EXPECT_EQ(w.GetSlot(1), 0);
  EXPECT_EQ(w.GetSlot(2), 1);
  EXPECT_EQ(w.GetSlot(3), 2);
  EXPECT_TRUE(w.Retire(1));
  EXPECT_EQ(w.head, 1);
  EXPECT_EQ(w.GetSlot(2), 1);
  EXPECT_EQ(w.GetSlot(1), -1);

  netGALVOR_SLIDING_WINDOW s = Window(4);
  s.Extend(4);
  EXPECT_TRUE(s.Retire(3));
  s.Extend(6);
  EXPECT_EQ(s.GetSlot(4), 3);
  EXPECT_EQ(s.GetSlot(5), 0);
  EXPECT_EQ(s.GetSlot(6), 1);

  // Ids not above high or base change nothing.
  netGALVOR_SLIDING_WINDOW before = s;
  s.Extend(5);
  EXPECT_TRUE(s.Retire(2));
  EXPECT_EQ(s.high, before.high);
  EXPECT_EQ(s.base, before.base);
  EXPECT_EQ(s.count, before.count);
}

TEST(NetSlidingWindow, RetiringPastTheTopIsRefused) {
  netGALVOR_SLIDING_WINDOW w = Window(8);
  w.Extend(3);
  EXPECT_FALSE(w.Retire(10));  // a peer acknowledging ids never sent
  EXPECT_EQ(w.base, 0);
  EXPECT_EQ(w.count, 3);
  EXPECT_EQ(w.GetSpan(), w.count);  // the window stays consistent
  EXPECT_TRUE(w.Retire(3));
  EXPECT_EQ(w.GetSpan(), 0);
  netGALVOR_SLIDING_WINDOW unset;  // no capacity set yet: no slot, no division
  unset.Init(true, 0);
  unset.Extend(2);
  EXPECT_EQ(unset.GetSlot(1), -1);
  EXPECT_FALSE(unset.Retire(1));
}
