// The material cache records: every kind round-trips, an unset texture is a
// single 0 byte, and damaged records are refused without touching the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/loading/mtlcache/res_mtl_cache_records.h"

namespace {
std::string Write(resMTL_RECORD_KIND kind, const resMTL_RECORD &r) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  EXPECT_TRUE(resMtlWriteRecord(kind, r, s));
  return std::string(reinterpret_cast<const char *>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}
}  // namespace

TEST(MtlCacheRecords, EveryKindRoundTrips) {
  for (int32_t k = 0; k < resMTL_RECORD_FLAGS; ++k) {
    resMTL_RECORD_KIND kind = static_cast<resMTL_RECORD_KIND>(k);
    resMTL_RECORD r = resMtlMakeRecord(kind);
    for (int32_t i = 0; i < r.numbers.Length(); ++i) r.numbers[i] = 1000u * k + i;
    for (int32_t i = 0; i < r.bytes.Length(); ++i) r.bytes[i] = static_cast<uint8_t>(i + 1);
    for (int32_t i = 0; i < r.textures.Length(); i += 2) r.textures[i].name = dsSTRING::Format("tex_%d", i);
    std::string bytes = Write(kind, r);
    apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
    resMTL_RECORD back;
    ASSERT_TRUE(resMtlReadRecord(kind, back, s)) << k;
    EXPECT_EQ(s.GetPosition(), static_cast<int64_t>(bytes.size())) << k;
    ASSERT_EQ(back.numbers.Length(), r.numbers.Length());
    for (int32_t i = 0; i < r.numbers.Length(); ++i) EXPECT_EQ(back.numbers[i], r.numbers[i]);
    for (int32_t i = 0; i < r.bytes.Length(); ++i) EXPECT_EQ(back.bytes[i], r.bytes[i]);
    for (int32_t i = 0; i < r.textures.Length(); ++i) EXPECT_TRUE(back.textures[i].name == r.textures[i].name);
    EXPECT_EQ(Write(kind, back), bytes) << k;
  }
}

TEST(MtlCacheRecords, UnsetTexturesAndDamage) {
  resMTL_RECORD r = resMtlMakeRecord(resMTL_RECORD_PARAMS);
  r.textures[0].name = "ab";
  std::string bytes = Write(resMTL_RECORD_PARAMS, r);
  // 16 numbers, then texture 1 (1, length 2, "ab"), then the unset one: 0.
  ASSERT_GT(bytes.size(), 72u);
  EXPECT_EQ(bytes[64], 1);
  EXPECT_EQ(bytes.substr(69, 2), "ab");
  EXPECT_EQ(bytes[71], 0);
  EXPECT_EQ(bytes.size(), 16u * 4 + 7 + 1 + 2 * 4 + 1 + 3 * 4 + 4 + 1 + 4 + 2);

  resMTL_RECORD keep = resMtlMakeRecord(resMTL_RECORD_PARAMS);
  keep.numbers[0] = 77;
  std::string badPresence = bytes;
  badPresence[64] = 5;
  std::string longName = bytes;
  longName[65] = '\x7f';
  for (const std::string &b : {bytes.substr(0, bytes.size() - 1), badPresence, longName}) {
    apMEM_STREAM s(const_cast<char *>(b.data()), static_cast<int32_t>(b.size()), apSTREAM_READ);
    EXPECT_FALSE(resMtlReadRecord(resMTL_RECORD_PARAMS, keep, s));
    EXPECT_EQ(keep.numbers[0], 77u);
  }
  resMTL_RECORD wrong = resMtlMakeRecord(resMTL_RECORD_PAIR);
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  EXPECT_FALSE(resMtlWriteRecord(resMTL_RECORD_PARAMS, wrong, s));
  EXPECT_TRUE(resMtlWriteRecord(resMTL_RECORD_FLAGS, resMtlMakeRecord(resMTL_RECORD_FLAGS), s));
  apMEM_STREAM r2(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  EXPECT_FALSE(resMtlReadRecord(resMTL_RECORD_FLAGS, wrong, r2));
}
