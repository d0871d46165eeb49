#include "engine/fio/link/fio_pass_codec.h"

#include <gtest/gtest.h>

TEST(FioPassCodec, CopiesOrRefusesAndAlwaysClearsTheBlocks) {
  uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t out[16] = {};
  using FN = int32_t (*)(void *, fioCODEC_BLOCK &, fioCODEC_BLOCK &, uint32_t &);
  for (FN fn : {FN(fioPassEncode), FN(fioPassDecode)}) {
    struct CASE {
      uint32_t inLen, outCap;
      int32_t result;
    } cases[] = {{0, 16, 1}, {10, 9, 2}, {10, 10, 0}};
    for (const CASE &c : cases) {
      fioCODEC_BLOCK i{in, c.inLen}, o{out, c.outCap};
      uint32_t written = 777;
      std::fill(out, out + 16, 0);
      EXPECT_EQ(fn(nullptr, i, o, written), c.result);
      EXPECT_EQ(i.data, nullptr);
      EXPECT_EQ(i.length, 0u);
      EXPECT_EQ(o.data, nullptr);
      EXPECT_EQ(o.length, 0u);
      if (c.result == 0) {
        EXPECT_EQ(written, 10u);
        EXPECT_EQ(out[9], 10);
      } else {
        EXPECT_EQ(written, 777u);  // no out length on failure
        EXPECT_EQ(out[0], 0);
      }
    }
  }
}
