// Integer lists as text, delimiter splits, sorted key merges, range appends,
// index remapping, least common multiples, the string-pair find and the
// composite {text, number} hash key.
#include <gtest/gtest.h>

#include "common/ds/ds_hash_keys.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_list_util.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_text_util.h"

namespace {

dsARRAY<int32_t> Ints(std::initializer_list<int32_t> v) {
  dsARRAY<int32_t> a;
  for (int32_t x : v) a.Add(x);
  return a;
}

TEST(DsIntListText, BracketsCutAtTenAndJoinLimits) {
  dsSTRING out;
  dsIntListToText(out, Ints({}));
  EXPECT_STREQ(out.CStr(), "[]");
  dsIntListToText(out, Ints({-1, 2}));
  EXPECT_STREQ(out.CStr(), "[-1, 2]");
  dsIntListToText(out, Ints({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_STREQ(out.CStr(), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...]");

  struct CASE {
    int32_t limit;
    const char *expect;
  } cases[] = {{-1, "1;2;3"}, {3, "1;2;3"}, {2, "1;2;..."}, {0, ";..."}};
  for (const CASE &c : cases) {
    dsIntListJoin(out, ";", Ints({1, 2, 3}), c.limit);
    EXPECT_STREQ(out.CStr(), c.expect) << c.limit;
  }
}

TEST(DsTextUtil, SplitLowerPrependAndPairFind) {
  dsARRAY<dsSTRING> pieces;
  dsSplitText(",a,, b ,", ",", pieces);
  ASSERT_EQ(pieces.Length(), 2);
  EXPECT_STREQ(pieces[0].CStr(), "a");
  EXPECT_STREQ(pieces[1].CStr(), "b");
  pieces.Clear();
  dsSplitText("x;  ;y z", "; ", pieces);  // blanks are delimiters here too
  ASSERT_EQ(pieces.Length(), 3);
  EXPECT_STREQ(pieces[2].CStr(), "z");
  pieces.Clear();
  dsSplitText("a,   ,b", ",", pieces);  // a blank piece gives an empty text
  ASSERT_EQ(pieces.Length(), 3);
  EXPECT_STREQ(pieces[1].CStr(), "");

  dsSTRING lower;
  dsLowerCopy(lower, "MiXeD \xC3\x84Z");
  EXPECT_STREQ(lower.CStr(), "mixed \xC3\x84z");
  EXPECT_STREQ(dsPrependChar('#', dsSTRING()).CStr(), "#");
  EXPECT_STREQ(dsPrependChar('-', dsSTRING("name")).CStr(), "-name");

  dsARRAY<dsSTRING_PAIR> pairs;
  EXPECT_EQ(dsSortedStringPairsFind(pairs, "a"), -1);
  pairs.Add(dsSTRING_PAIR{"Video", "v.cfg"});
  EXPECT_EQ(dsSortedStringPairsFind(pairs, "Video"), 0);
  EXPECT_EQ(dsSortedStringPairsFind(pairs, "video"), -1);
  pairs.Add(dsSTRING_PAIR{"audio", "a.cfg"});  // 'a' sorts after 'V' in byte order
  pairs.Add(dsSTRING_PAIR{"input", "i.cfg"});
  EXPECT_EQ(dsSortedStringPairsFind(pairs, "input"), 2);
  EXPECT_EQ(dsSortedStringPairsFind(pairs, "audio"), 1);
}

TEST(DsListUtil, MergeAppendRemapAndLcm) {
  dsARRAY<int64_t> a, b, out;
  a.Add(1);
  a.Add(3);
  b.Add(1);
  b.Add(2);
  b.Add(3);
  b.Add(9);
  out.Add(77);
  dsMergeSortedKeys(out, a, b);
  ASSERT_EQ(out.Length(), 4);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 9);

  dsARRAY<uint8_t> bytes;
  dsAppendRange(bytes, Ints({0x101, 0x2FF, 7}), 0, -1);
  ASSERT_EQ(bytes.Length(), 3);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0xFF);
  dsARRAY<int32_t> dst;
  dsAppendRange(dst, Ints({1, 2, 3, 4}), 1, 2);
  dsAppendRange(dst, Ints({1, 2, 3, 4}), 3, 5);   // cut to what the source holds
  dsAppendRange(dst, Ints({1, 2, 3, 4}), 4, -1);  // nothing remains
  dsAppendRange(dst, Ints({1, 2, 3, 4}), -2, 1);  // outside: nothing
  ASSERT_EQ(dst.Length(), 3);
  EXPECT_EQ(dst[2], 4);

  dsARRAY<int32_t> idx = Ints({2, 0, 9, -1});
  EXPECT_EQ(dsRemapIndices(idx, Ints({10, 11, 12})), 2);
  EXPECT_EQ(idx[0], 12);
  EXPECT_EQ(idx[1], 10);
  EXPECT_EQ(idx[2], 9);  // outside the table: kept, not read past it

  EXPECT_EQ(dsLcm(4, 6), 12);
  EXPECT_EQ(dsLcm(0, 6), 0);
  EXPECT_EQ(dsLcm(0, 0), 0);
  EXPECT_EQ(dsLcmOfList(Ints({})), 0);
  EXPECT_EQ(dsLcmOfList(Ints({7})), 7);
  EXPECT_EQ(dsLcmOfList(Ints({2, 3, 4})), 12);
}

TEST(DsHashKeys, StringIntKeyBucketsAndInternedIdsHashThePointer) {
  dsSTRING_INT_KEY k{dsSTRING("textures"), 42};
  uint32_t k1 = 42u ^ (42u >> 20) ^ (42u >> 12);
  uint32_t k2 = k1 ^ (k1 >> 7) ^ (k1 >> 4);
  EXPECT_EQ(dsHashKey(k), 31u * dsStrHash31("textures") + k2);

  dsHASH_MAP<dsSTRING_INT_KEY, int32_t> map;
  for (int32_t i = 0; i < 50; ++i) map.FindOrInsertNode(dsSTRING_INT_KEY{dsSTRING("a"), i}, i * 2);
  const int32_t *found = map.FindValue(dsSTRING_INT_KEY{dsSTRING("a"), 17});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 34);
  EXPECT_EQ(map.FindValue(dsSTRING_INT_KEY{dsSTRING("b"), 17}), nullptr);

  // Interned keys bucket by the MurmurHash3 finaliser of the pointer.
  dsSTRID id = dsStrIdFromCStr("interned key");
  uint64_t h = uint64_t(uintptr_t(id.CStr()));
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  EXPECT_EQ(dsHashKey(id), uint32_t(h));
  dsHASH_MAP<dsSTRID, int32_t> ids;
  ids.FindOrInsertNode(id, 5);
  auto pos = ids.Find(dsStrIdFromCStr("interned key"));
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos.bucket, uint32_t(h) % uint32_t(ids.BucketCount()));
}

}  // namespace
