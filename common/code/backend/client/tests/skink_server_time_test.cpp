// The server time offset: applied only while a server time is known, turned
// off by a zero time and by Clear.
#include <gtest/gtest.h>

#include <cstdint>

#include "backend/client/skink_server_time.h"
#include "common/ap/os/ap_time.h"

namespace {

constexpr int64_t kAhead = 3600 * 1000;  // the server runs an hour ahead

// Sets the server time kAhead ms ahead of the local clock and returns the
// bounds of the offset that Set may have measured.
void SetAhead(int64_t *minOffset, int64_t *maxOffset) {
  const int64_t before = osGetUtcTimeMs();
  SkinkServerTimeSet(before + kAhead);
  const int64_t after = osGetUtcTimeMs();
  *maxOffset = kAhead;                   // local read no earlier than before
  *minOffset = kAhead - (after - before);  // nor later than after
}

class SkinkServerTimeTest : public ::testing::Test {
protected:
  void SetUp() override { SkinkServerTimeClear(); }
  void TearDown() override { SkinkServerTimeClear(); }
};

TEST_F(SkinkServerTimeTest, LocalTimesPassUnchangedUntilAServerTimeArrives) {
  EXPECT_FALSE(SkinkServerTimeKnown());
  EXPECT_EQ(SkinkServerTimeFromLocal(1000), 1000);
  EXPECT_EQ(SkinkServerTimeFromLocal(-5), -5);
}

TEST_F(SkinkServerTimeTest, AServerTimeShiftsLocalTimesByTheOffset) {
  int64_t lo = 0, hi = 0;
  SetAhead(&lo, &hi);
  ASSERT_TRUE(SkinkServerTimeKnown());
  const int64_t shifted = SkinkServerTimeFromLocal(1000);
  EXPECT_GE(shifted, 1000 + lo);
  EXPECT_LE(shifted, 1000 + hi);
  // The offset is a difference, so a server clock behind ours gives a
  // negative shift.
  const int64_t now = osGetUtcTimeMs();
  SkinkServerTimeSet(now - kAhead);
  EXPECT_LE(SkinkServerTimeFromLocal(1000), 1000 - kAhead + 1000);
  EXPECT_GE(SkinkServerTimeFromLocal(1000), 1000 - kAhead - 1000);
}

TEST_F(SkinkServerTimeTest, ZeroServerTimeAndClearBothTurnTheOffsetOff) {
  int64_t lo = 0, hi = 0;
  SetAhead(&lo, &hi);
  SkinkServerTimeSet(0);
  EXPECT_FALSE(SkinkServerTimeKnown());
  EXPECT_EQ(SkinkServerTimeFromLocal(1000), 1000);

  SetAhead(&lo, &hi);
  ASSERT_TRUE(SkinkServerTimeKnown());
  SkinkServerTimeClear();
  EXPECT_FALSE(SkinkServerTimeKnown());
  EXPECT_EQ(SkinkServerTimeFromLocal(1000), 1000);
}

TEST_F(SkinkServerTimeTest, ExtremeServerDatesWrapInsteadOfOverflowing) {
  // A reply may carry any 64-bit date; the offset arithmetic stays defined
  // (the sanitizer build traps signed overflow) and a sane date still works.
  SkinkServerTimeSet(INT64_MIN);
  EXPECT_TRUE(SkinkServerTimeKnown());
  (void)SkinkServerTimeFromLocal(INT64_MAX);
  SkinkServerTimeSet(INT64_MAX);
  (void)SkinkServerTimeFromLocal(INT64_MIN);
  int64_t lo = 0, hi = 0;
  SetAhead(&lo, &hi);
  EXPECT_GE(SkinkServerTimeFromLocal(1000), 1000 + lo);
  EXPECT_LE(SkinkServerTimeFromLocal(1000), 1000 + hi);
}

}  // namespace
