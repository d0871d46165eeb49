// Clocks, the time-of-day text, timers and GUID texts.
#include "common/ap/os/ap_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(ApTime, TimeOfDayText) {
  const struct {
    int64_t ms;
    const char *text;
  } cases[] = {{3723004, "01:02:03.004"}, {0, "00:00:00.000"}, {86399999, "23:59:59.999"},
               {1700000000123, "22:13:20.123"}, {-1, "23:59:59.999"}};
  for (const auto &c : cases) {
    char buffer[32];
    osFormatTimeOfDay(c.ms, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.text) << c.ms;
  }
  char tiny[5] = "xxxx";
  osFormatTimeOfDay(3723004, tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "");
}

TEST(ApTime, ClocksAdvance) {
  const int64_t utc = osGetUtcTimeMs();
  EXPECT_GT(utc, 1600000000000ll);
  const int64_t c0 = osGetPerfCounter();
  const uint32_t m0 = osGetTimeMs();
  osSleep(20);
  EXPECT_GE((osGetPerfCounter() - c0) * 1000 / osGetPerfFrequency(), 19);
  EXPECT_GE(osGetTimeMs() - m0, 19u);
  EXPECT_GT(osGetTickCount64(), 0u);
  EXPECT_GT(osReadTimeStampCounter(), 0u);
  int32_t year = 0, month = 0, day = 0;
  osGetLocalTime(&year, &month, nullptr, nullptr, nullptr, nullptr);
  osGetLocalTime(nullptr, nullptr, &day, nullptr, nullptr, nullptr);
  EXPECT_GE(year, 2020);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_FLOAT_EQ(osGetDoubleClickTime(), 0.5f);
}

TEST(ApTime, IntervalTimerAndStopwatch) {
  osINTERVAL_TIMER timer;
  EXPECT_FALSE(timer.Elapsed(100, true));
  osSleep(150);
  EXPECT_TRUE(timer.Elapsed(100, true));
  EXPECT_GE(timer.elapsed, 100);
  EXPECT_FALSE(timer.Elapsed(100, true));  // restarted
  osINTERVAL_TIMER unstarted(false);
  EXPECT_EQ(unstarted.start, 0u);
  EXPECT_EQ(unstarted.elapsed, 1);

  osSTOPWATCH watch;
  osSleep(10);
  EXPECT_FALSE(watch.Elapsed(1000.0f, false));
  EXPECT_TRUE(watch.Elapsed(5.0f, true));
  const float ms = watch.Stop();
  EXPECT_GE(ms, 0.0f);
  EXPECT_LT(ms, 1000.0f);
  EXPECT_EQ(watch.start, 0);
}

TEST(ApTime, GuidTextRoundTrips) {
  osGUID g{0x0123ABCD, 0xBEEF, 0xCAFE, {1, 2, 3, 4, 5, 6, 7, 8}};
  const osGUID_TEXT t = osGuidToString(g);
  EXPECT_STREQ(t.text, "{0123ABCD-BEEF-cafe-0102-030405060708}");
  osGUID back{};
  ASSERT_TRUE(osGuidFromString(t.text, &back));
  EXPECT_EQ(std::memcmp(&back, &g, sizeof(g)), 0);
  EXPECT_FALSE(osGuidFromString("0123ABCD-BEEF-cafe-0102-030405060708", &back));
  EXPECT_FALSE(osGuidFromString("{0123ABCD-BEEF-cafe-0102-0304}", &back));
  EXPECT_FALSE(osGuidFromString(nullptr, &back));
}

TEST(ApTime, NewGuidsAreDistinctAndSequentialOnesIncrease) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(osNewGuidString().text);
  EXPECT_EQ(seen.size(), 100u);
  osGUID a, b;
  const int32_t status = osCreateSequentialUuid(&a);
  EXPECT_TRUE(status == 0 || status == 1824);
  osCreateSequentialUuid(&b);
  const uint64_t ta = (uint64_t(a.data3 & 0x0FFF) << 48) | (uint64_t(a.data2) << 32) | a.data1;
  const uint64_t tb = (uint64_t(b.data3 & 0x0FFF) << 48) | (uint64_t(b.data2) << 32) | b.data1;
  EXPECT_GT(tb, ta);
  EXPECT_EQ(a.data3 >> 12, 1);
  EXPECT_EQ(std::memcmp(a.data4 + 2, b.data4 + 2, 6), 0);  // same node
}
