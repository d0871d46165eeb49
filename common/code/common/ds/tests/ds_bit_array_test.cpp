// Bit arrays, word masks, bit counts and bit copying against a bit-by-bit model.
#include "common/ds/ds_bit_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(DsBitArray, ResizeCountsWordsAndClearsNewOnes) {
  dsBIT_ARRAY a(1);
  a.ClearAll();
  EXPECT_EQ(a.WordCount(), 1);
  EXPECT_EQ(a.Words()[0], 0u);
  EXPECT_EQ(a.Words()[1], 0u);  // the spare word
  a.Resize(32);
  EXPECT_EQ(a.WordCount(), 1);
  a.Resize(33);
  EXPECT_EQ(a.WordCount(), 2);

  dsBIT_ARRAY b(40);
  b.Words()[0] = 0xDEADBEEF;
  b.Words()[1] = 0x12345678;
  b.Resize(100);
  EXPECT_EQ(b.WordCount(), 4);
  EXPECT_EQ(b.Words()[0], 0xDEADBEEFu);
  EXPECT_EQ(b.Words()[1], 0x12345678u);
  EXPECT_EQ(b.Words()[2], 0u);
  EXPECT_EQ(b.Words()[3], 0u);
  EXPECT_TRUE(b.AnySet());

  dsBIT_ARRAY c(b);
  EXPECT_EQ(c.Words()[0], 0xDEADBEEFu);
  dsBIT_ARRAY empty;
  c.Swap(empty);
  EXPECT_EQ(c.WordCount(), 0);
  EXPECT_FALSE(c.AnySet());
  EXPECT_EQ(empty.WordCount(), 4);
  empty.Free();
  EXPECT_EQ(empty.WordCount(), 0);
}

TEST(DsBitArray, MasksSpanWordBoundaries) {
  uint32_t words[3] = {0, 0, 0};
  dsOrBits(30, 0xF, words);
  EXPECT_EQ(words[0], 0xC0000000u);
  EXPECT_EQ(words[1], 0x3u);
  EXPECT_TRUE(dsTestBits(30, 0xF, words));
  EXPECT_FALSE(dsTestBits(34, 0xF, words));
  dsClearBits(30, 0xF, words);
  EXPECT_FALSE(dsTestBits(30, 0xF, words));
  EXPECT_EQ(words[0] | words[1], 0u);
  dsOrBits(32, 0x1, words);  // aligned: the next word is left alone
  EXPECT_EQ(words[1], 1u);
  EXPECT_EQ(words[2], 0u);

  uint32_t count[2] = {0xFFFFFFFFu, 1};
  EXPECT_EQ(dsCountBits(count, 2), 33);
}

bool Bit(const std::vector<uint8_t> &b, int64_t i) { return (b[size_t(i >> 3)] >> (i & 7)) & 1; }

TEST(DsBitArray, CopyBitsMatchesBitByBitCopy) {
  // The documented case: 13 bits from source bit 3 to destination bit 60.
  std::vector<uint8_t> src(16, 0xFF), dst(16, 0);
  dsCopyBits(dst.data(), 60, src.data(), 3, 13);
  for (int64_t i = 0; i < 128; ++i) EXPECT_EQ(Bit(dst, i), i >= 60 && i <= 72) << i;

  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> s(40), d(40);
    for (auto &x : s) x = uint8_t(rng());
    for (auto &x : d) x = uint8_t(rng());
    std::vector<uint8_t> expect = d;
    int64_t count = rng() % 200, sb = rng() % (320 - count), db = rng() % (320 - count);
    if (round % 5 == 0) {  // byte-aligned path
      sb &= ~7;
      db &= ~7;
    }
    for (int64_t i = 0; i < count; ++i) {
      uint8_t &byte = expect[size_t((db + i) >> 3)];
      uint8_t m = uint8_t(1u << ((db + i) & 7));
      byte = Bit(s, sb + i) ? (byte | m) : (byte & ~m);
    }
    dsCopyBits(d.data(), db, s.data(), sb, count);
    ASSERT_EQ(d, expect) << "count " << count << " src " << sb << " dst " << db;
  }
}

}  // namespace
