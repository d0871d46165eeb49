// The bit buffer (bit order, growth, caller blocks, the sticky error, peeks,
// alignment, copies) and the byte block's bit-buffer form.
#include "common/ap/streams/ap_bit_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "common/ds/ds_byte_block.h"

namespace {

TEST(ApBitBuffer, LeastSignificantBitFirstAndOwnedGrowth) {
  apBIT_BUFFER b;
  b.OpenWriteOwned(1);
  uint8_t three = 0b101, five = 0b11111;
  b.WriteBits(&three, 3);
  b.WriteBits(&five, 5);
  ASSERT_EQ(b.Position(), 8u);
  EXPECT_EQ(b.Data()[0], 0xFD);

  apBIT_BUFFER g;
  g.OpenWriteOwned(4);
  uint32_t word = 0x04030201;
  g.WriteBits(&word, 32);
  uint8_t one = 1;
  g.WriteBits(&one, 1);  // 5 bytes needed: grows to 8
  EXPECT_EQ(g.Capacity(), 8u);
  EXPECT_EQ(g.Data()[0], 1);
  EXPECT_EQ(g.Data()[3], 4);
  EXPECT_EQ(g.Data()[4] & 1, 1);
  uint64_t big = ~0ull;
  g.WriteBits(&big, 31);  // 64 bits: 8 bytes fit
  EXPECT_EQ(g.Capacity(), 8u);
  g.WriteBits(&big, 1);  // 65 bits: 9 bytes needed, the next power of two above is 16
  EXPECT_EQ(g.Capacity(), 16u);
  EXPECT_FALSE(g.HasError());

  apBIT_BUFFER empty;
  empty.OpenWriteOwned(0);
  empty.WriteBits(&word, 32);  // 4 needed: 8
  EXPECT_EQ(empty.Capacity(), 8u);
}

TEST(ApBitBuffer, CallerBlockOverflowAndReadPastEndAreSticky) {
  uint8_t block[1] = {0};
  apBIT_BUFFER w;
  w.OpenWrite(block, 1, 0);
  uint16_t nine = 0x1FF;
  w.WriteBits(&nine, 9);
  EXPECT_TRUE(w.HasError());
  EXPECT_EQ(w.Position(), 0u);
  uint8_t bit = 1;
  w.WriteBits(&bit, 1);
  EXPECT_EQ(w.Position(), 0u);
  EXPECT_EQ(block[0], 0);

  uint8_t data[2] = {0xAB, 0xCD};
  apBIT_BUFFER r;
  r.OpenRead(data, 2, 0);
  uint16_t all = 0;
  r.ReadBits(&all, 16);
  EXPECT_FALSE(r.HasError());
  EXPECT_EQ(all, 0xCDAB);
  r.ReadBits(&bit, 1);
  EXPECT_TRUE(r.HasError());
  r.SetPosition(0);
  r.ReadBits(&all, 8);  // still refused after the error
  EXPECT_EQ(r.Position(), 0u);
}

TEST(ApBitBuffer, ShortFieldsLeaveNeighbouringBitsAlone) {
  // A caller's block: bits around the written field keep their contents,
  // and so do destination bits around a field read.
  uint8_t block[12];
  memset(block, 0xFF, sizeof block);
  apBIT_BUFFER w;
  w.OpenWrite(block, sizeof block, 5);
  uint8_t zeros = 0;
  w.WriteBits(&zeros, 6);
  EXPECT_EQ(block[0], 0x1F);
  EXPECT_EQ(block[1], 0xF8);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(block[i], 0xFF) << i;

  apBIT_BUFFER r;
  r.OpenRead(block, sizeof block, 5);
  uint16_t into = 0xAAAA;
  r.ReadBits(&into, 6);
  EXPECT_EQ(into, 0xAA80);
  uint8_t byteInto = 0x55;
  r.ReadBits(&byteInto, 3);
  EXPECT_EQ(byteInto, 0x57);
}

TEST(ApBitBuffer, TypedFieldsPeekAlignSwapAndCopy) {
  apBIT_BUFFER w;
  w.OpenWriteOwned(2);
  apBitWriteValue(w, uint8_t(0x5A));
  apBitWriteValue(w, int16_t(-2));
  apBitWriteValue(w, 0x12345678u);
  apBitWriteValue(w, uint64_t(0x1122334455667788ull));
  uint8_t five = 5;
  w.WriteBits(&five, 5);
  w.AlignWrite();
  EXPECT_EQ(w.Position(), 128u);  // 120 + 5, aligned to 128

  apBIT_BUFFER r;
  r.OpenReadCopy(w.Data(), w.UsedBytes(), 0, false);
  EXPECT_TRUE(r.IsOwned());
  apBIT_PEEK peek;
  peek.value = ~0ull;
  r.SetPosition(40);
  apBitPeek(peek, r, 0, 16);
  EXPECT_EQ(peek.count, 16);
  EXPECT_EQ(peek.value, 0xFFFFFFFFFFFFFE5Aull);  // upper bits keep their contents
  EXPECT_EQ(r.Position(), 40u);
  apBitPeek(peek, r, 0, 100);  // wider than the value holds
  EXPECT_TRUE(r.HasError());

  r.OpenReadCopy(w.Data(), w.UsedBytes(), 0, true);
  EXPECT_FALSE(r.IsOwned());
  uint8_t a = 0;
  int16_t s = 0;
  uint32_t u = 0;
  uint64_t q = 0;
  apBitReadValue(r, a);
  apBitReadValue(r, s);
  apBitReadValue(r, u);
  apBitReadValue(r, q);
  EXPECT_EQ(a, 0x5A);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(u, 0x12345678u);
  EXPECT_EQ(q, 0x1122334455667788ull);
  r.SetPosition(13);
  r.AlignRead();
  EXPECT_EQ(r.Position(), 16u);

  // 31 bits left: a 32-bit field fails and leaves its value alone.
  uint8_t bytes[4] = {1, 2, 3, 4};
  apBIT_BUFFER shortRead;
  shortRead.OpenRead(bytes, 4, 1);
  uint32_t v = 77;
  apBitReadValue(shortRead, v);
  EXPECT_TRUE(shortRead.HasError());
  EXPECT_EQ(v, 77u);
  uint8_t small = 9;
  apBitReadValue(shortRead, small);
  EXPECT_EQ(small, 9);

  apBIT_BUFFER copy(w);
  EXPECT_NE(copy.Data(), w.Data());
  EXPECT_EQ(copy.Capacity(), w.Capacity());
  EXPECT_EQ(copy.Position(), w.Position());
  apBIT_BUFFER::Swap(copy, shortRead);
  EXPECT_TRUE(copy.HasError());
  EXPECT_EQ(shortRead.Position(), 128u);
  apBIT_BUFFER invalid, target(w);
  target = invalid;
  EXPECT_FALSE(target.IsValid());
  EXPECT_EQ(target.Data(), nullptr);
}

TEST(ApBitBuffer, RangedFloat16StepsClampAndReadBack) {
  struct CASE {
    float value, lo, hi;
    uint16_t step;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, 0},          {1.0f, 0.0f, 1.0f, 65535},    // the top step, not 65,536
      {0.5f, 0.0f, 1.0f, 32768},      {0.9999f, 0.0f, 1.0f, 65529},  // rounded down
      {-3.0f, 0.0f, 1.0f, 0},         {7.0f, 0.0f, 1.0f, 65535},    // clamped first
      {0.25f, 1.0f, 0.0f, 49152},     {2.0f, 2.0f, 2.0f, 0},        // reversed and empty ranges
      {NAN, 0.0f, 1.0f, 0},
  };
  for (const CASE &c : cases) {
    uint8_t bytes[2] = {0xAA, 0xAA};
    apBIT_BUFFER w;
    w.OpenWrite(bytes, 2, 0);
    apWriteRangedFloat16(w, c.value, c.lo, c.hi);
    ASSERT_FALSE(w.HasError());
    EXPECT_EQ(uint16_t(bytes[0] | bytes[1] << 8), c.step) << c.value << " in " << c.lo << ".." << c.hi;
    apBIT_BUFFER r;
    r.OpenRead(bytes, 2, 0);
    float out = -1;
    apReadRangedFloat16(r, out, c.lo, c.hi);
    EXPECT_FLOAT_EQ(out, c.lo + (c.hi - c.lo) * float(c.step) / 65536.0f);
  }

  uint8_t one = 0;
  apBIT_BUFFER r;
  r.OpenRead(&one, 1, 0);
  float out = 5.0f;
  apReadRangedFloat16(r, out, 0.0f, 1.0f);  // 8 bits left
  EXPECT_TRUE(r.HasError());
  EXPECT_EQ(out, 5.0f);
}

TEST(DsByteBlock, BitFormRoundTripAndHostileSize) {
  const uint8_t bytes[3] = {0x10, 0x20, 0x30};
  dsBYTE_BLOCK block(bytes, 3);
  apBIT_BUFFER w;
  w.OpenWriteOwned(1);
  uint8_t pad = 1;
  w.WriteBits(&pad, 3);  // the form need not start on a byte
  block.WriteBits(w);
  dsBYTE_BLOCK emptyBlock;
  emptyBlock.WriteBits(w);
  EXPECT_EQ(w.Position(), 3u + 32 + 24 + 32);

  apBIT_BUFFER r;
  r.OpenRead(w.Data(), w.UsedBytes(), 3);
  apBIT_PEEK size;
  apBitPeek(size, r, 3, 35);
  EXPECT_EQ(uint32_t(size.value), 3u);
  dsBYTE_BLOCK back, backEmpty;
  back.ReadBits(r);
  backEmpty.ReadBits(r);
  EXPECT_FALSE(r.HasError());
  ASSERT_EQ(back.Size(), 3);
  EXPECT_EQ(back.Data()[2], 0x30);
  EXPECT_TRUE(backEmpty.IsOwned());
  EXPECT_EQ(backEmpty.Size(), 0);

  // A size far beyond the data is refused before anything is allocated.
  uint8_t hostile[8] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
  apBIT_BUFFER h;
  h.OpenRead(hostile, 8, 0);
  dsBYTE_BLOCK victim(bytes, 3);
  victim.ReadBits(h);
  EXPECT_TRUE(h.HasError());
  EXPECT_EQ(victim.Size(), 0);
  EXPECT_EQ(victim.Data(), nullptr);

  uint8_t borrowed[2] = {7, 8};
  dsBYTE_BLOCK view;
  view.Attach(borrowed, 2);
  EXPECT_FALSE(view.IsOwned());
  dsBYTE_BLOCK owned;
  owned = view;
  EXPECT_TRUE(owned.IsOwned());
  EXPECT_NE(owned.Data(), borrowed);

  const uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  dsARRAY<uint8_t> arr = dsNineBytesToArray(nine);
  ASSERT_EQ(arr.Length(), 9);
  EXPECT_EQ(arr[8], 9);
}

}  // namespace
