#include "common/ds/ds_name_hash.h"

#include <gtest/gtest.h>

// A plain one-at-a-time reference over an explicit byte list.
static uint32_t Reference(const unsigned char *bytes, size_t n) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) {
    h += bytes[i];
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

TEST(DsNameHash, HashesTheTerminatingZeroAndIsConstexpr) {
  constexpr uint32_t compiled = kvlNameHash("GalvorChannelManager");
  static_assert(compiled != 0);
  const unsigned char withZero[] = "GalvorChannelManager";  // sizeof includes the zero
  EXPECT_EQ(compiled, Reference(withZero, sizeof(withZero)));
  EXPECT_NE(compiled, Reference(withZero, sizeof(withZero) - 1));
  const unsigned char zero[] = {0};
  EXPECT_EQ(kvlNameHash(""), Reference(zero, 1));
}

// The published label hashes of the bit-stream fields, computed at compile time.
static_assert(kvlNameHash("use_dbg_strings") == 0x874f43c3u);
static_assert(kvlNameHash("hash") == 0x064d2a2cu);
static_assert(kvlNameHash("len") == 0x5329f456u);
static_assert(kvlNameHash("str") == 0x2642b39du);
static_assert(kvlNameHash("msg_id") == 0xb2b09f5cu);
static_assert(kvlNameHash("size") == 0xf30ac1deu);

// Bytes of 0x80 and above enter the hash sign-extended, so a name holding them
// hashes differently from the unsigned-byte variant above.
TEST(DsNameHash, HighBytesAreSigned) {
  static_assert(kvlNameHash("ToString") == 0x74AD8F19u);
  static_assert(kvlNameHash("EnumIterator") == 0xBA5A228Au);
  const char name[] = "caf\xc3\xa9";
  uint32_t h = 0;
  for (const char c : name) {  // the terminating zero included
    h += uint32_t(int32_t(int8_t(c)));
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  EXPECT_EQ(kvlNameHash(name), h);
  EXPECT_NE(kvlNameHash(name), Reference(reinterpret_cast<const unsigned char *>(name), sizeof(name)));
}
