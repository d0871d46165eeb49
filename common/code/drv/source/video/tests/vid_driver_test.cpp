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
