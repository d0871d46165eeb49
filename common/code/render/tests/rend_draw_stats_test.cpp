#include "render/pipeline/rend_draw_stats.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RendDrawStats, TwelveRecordsSumWordByWordInto64Bits) {
  rendSTAT_RECORD records[rendSTAT_RECORDS] = {};
  for (int32_t r = 0; r < rendSTAT_RECORDS; ++r) {
    records[r].words[rendSTAT_DRAWS] = r + 1;          // 78 draws in all
    records[r].words[rendSTAT_INSTANCES] = 10;         // 120 instances
    records[r].words[35] = INT_MAX;                    // would wrap in 32 bits
    records[r].words[20] = r % 2 ? -1 : 1;             // cancels out
  }
  rendSTAT_TOTAL total;
  rendSumStatistics(records, total);
  EXPECT_EQ(total.words[rendSTAT_DRAWS], 78);
  EXPECT_EQ(total.words[rendSTAT_INSTANCES], 120);
  EXPECT_EQ(total.words[35], int64_t(INT_MAX) * 12);
  EXPECT_EQ(total.words[20], 0);
  EXPECT_EQ(total.words[2], 0);
  EXPECT_EQ(total.bytes, 78 * 376 + 120 * 8);
}
