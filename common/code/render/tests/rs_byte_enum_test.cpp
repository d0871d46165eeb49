#include "render/support/rs_byte_enum.h"

#include <gtest/gtest.h>

#include "common/ap/streams/ap_mem_stream.h"

TEST(RsByteEnum, InRangeRoundTripsOutOfRangeIsRefusedOrKept) {
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  EXPECT_TRUE(rsWriteEnum2(s, 1));
  EXPECT_TRUE(rsWriteEnum3(s, 2));
  EXPECT_TRUE(rsWriteEnum10(s, 9));
  EXPECT_EQ(s.GetSize(), 3);
  s.SeekTo(0);
  int32_t a = -1, b = -1, c = -1;
  EXPECT_EQ(rsReadEnum2(s, a), 1);
  EXPECT_EQ(rsReadEnum3(s, b), 2);
  EXPECT_EQ(rsReadEnum10(s, c), 9);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 9);
  EXPECT_EQ(rsReadEnum3(s, b), -1);  // end of stream: kept
  EXPECT_EQ(b, 2);

  // Reading a byte beyond the range keeps the previous value.
  uint8_t bytes[] = {3, 10, 2};
  apMEM_STREAM r(bytes, 3, apSTREAM_READ);
  int32_t v = 1;
  EXPECT_EQ(rsReadEnum3(r, v), 3);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(rsReadEnum10(r, v), 10);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(rsReadEnum2(r, v), 2);  // the 2-value reader hands back the byte it read
  EXPECT_EQ(v, 1);

  // Writing an out-of-range value is refused and marks the stream, never a short record.
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  for (int32_t bad : {-1, 3}) EXPECT_FALSE(rsWriteEnum3(w, bad));
  EXPECT_EQ(w.GetSize(), 0);
  EXPECT_TRUE(w.HasError());
}
