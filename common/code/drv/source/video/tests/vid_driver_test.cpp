#include <gtest/gtest.h>

#include "drv/source/video/context/vid_recording_context.h"

TEST(VidDriver, DefragmentRunsUnderTheRenderingLockWhenADriverExists) {
  vidSetDriver(nullptr);
  vidDefragmentUnderLock();  // no driver: nothing happens
  vidRECORDING_DRIVER d;
  vidSetDriver(&d);
  d.EnterRenderingLock();  // the lock is recursive: a caller holding it may defragment
  vidDefragmentUnderLock();
  d.LeaveRenderingLock();
  EXPECT_EQ(d.defragmentCalls, 1);
  EXPECT_EQ(d.lockDepthAtDefragment, 2);
  EXPECT_EQ(d.RenderingLockDepth(), 0);
  vidSetDriver(nullptr);
}

TEST(VidFrameRing, BlocksStartOnRecordsAndAFullRingRefuses) {
  vidRECORDING_DRIVER d;
  EXPECT_EQ(d.GetFrameRing(0), nullptr);
  vidFRAME_BUF_RING *ring = d.AddFrameRing(64, 48);
  ASSERT_EQ(d.GetFrameRing(0), ring);
  EXPECT_EQ(d.GetFrameRing(1), nullptr);
  EXPECT_EQ(ring->ElementSize(), 48);

  vidRING_LOCATION a, b, c;
  ASSERT_TRUE(ring->Alloc(20, a));
  ASSERT_TRUE(ring->Alloc(12, b));
  EXPECT_EQ(a.offset, 0);
  EXPECT_EQ(b.offset, 32);  // rounded up to the next 16-byte record
  EXPECT_EQ(b.data, a.data + 32);
  EXPECT_NE(b.buffer, nullptr);
  // 48 + 20 would pass the end: refused, nothing taken.
  EXPECT_FALSE(ring->Alloc(20, c));
  EXPECT_FALSE(ring->Alloc(0, c));
  EXPECT_FALSE(ring->Alloc(-16, c));
  EXPECT_EQ(ring->Used(), 44);
  ASSERT_TRUE(ring->Alloc(16, c));
  EXPECT_EQ(c.offset, 48);
  ring->Reset();
  ASSERT_TRUE(ring->Alloc(64, c));
  EXPECT_EQ(c.offset, 0);
}
