// dsHASH_MAP: prime support and text hashes, the first-use shape (17 buckets,
// a block of 16 nodes handed out from its end), when each insertion path
// checks the load, removal, iteration, copies and clearing.
#include "common/ds/ds_hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/ds/ds_string.h"

namespace {

TEST(DsHash, PrimesAndBucketGrowth) {
  struct {
    int32_t n, next;
  } next[] = {{0, 2}, {2, 2}, {3, 3}, {4, 5}, {68, 71}, {65536, 65537}, {75694, 75703}, {2147483646, 2147483647}};
  for (const auto &c : next) EXPECT_EQ(dsNextPrime(c.n), c.next) << c.n;
  EXPECT_FALSE(dsIsPrime(1));
  EXPECT_FALSE(dsIsPrime(-7));
  EXPECT_TRUE(dsIsPrime(2));
  EXPECT_TRUE(dsIsPrime(2147483647));
  EXPECT_FALSE(dsIsPrime(46337 * 46337));
  EXPECT_FALSE(dsIsPrime(65537 * 3));
  // Agreement with trial division over a range crossing the sieve's end.
  for (int32_t n = 65000; n < 70000; ++n) {
    bool prime = n > 1;
    for (int32_t d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
    ASSERT_EQ(dsIsPrime(n), prime) << n;
  }
  // The bucket counts of a growing map.
  int32_t buckets = 17;
  const int32_t expect[] = {71, 293, 1181, 4729, 18917, 37847, 75703};
  for (int32_t e : expect) {
    buckets = dsNextPrime(buckets < 10000 ? 4 * buckets : 2 * buckets);
    EXPECT_EQ(buckets, e);
  }
}

// The hash folds several words per step; every length up to and past a few
// whole steps must give the word-by-word definition, high bytes included.
TEST(DsHash, TextHashMatchesTheWordByWordDefinitionAtEveryLength) {
  char text[64];
  for (int32_t i = 0; i < 64; ++i) text[i] = char(0x41 + i * 37);  // crosses 0x80
  for (int32_t length = 0; length <= 64; ++length) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text);
    uint32_t h = 0;
    for (int32_t w = length / 4 - 1; w >= 0; --w)
      h = h * 31u + (uint32_t(b[4 * w]) | uint32_t(b[4 * w + 1]) << 8 | uint32_t(b[4 * w + 2]) << 16 |
                     uint32_t(b[4 * w + 3]) << 24);
    for (int32_t j = length - 1; j >= length / 4 * 4; --j) h = h * 31u + b[j];
    EXPECT_EQ(dsHashBytes(text, length), h) << length;
  }
}

TEST(DsHash, TextHashReadsWordsThenBytes) {
  EXPECT_EQ(dsHashString(dsSTRING("abc")), 98274u);
  EXPECT_EQ(dsHashString(dsSTRING("abcd")), 1684234849u);
  EXPECT_EQ(dsHashString(dsSTRING("")), 0u);
  EXPECT_EQ(dsStrHash31(dsSTRING_REF("a longer text of 27 letters")),
            dsHashString(dsSTRING("a longer text of 27 letters")));
  // Bytes above 0x7F count unsigned.
  EXPECT_EQ(dsHashString(dsSTRING("\xFF")), 255u);
  EXPECT_EQ(dsHashKey(uint32_t(12345)), 12345u);  // name hashes are their own hash
  EXPECT_NE(dsHashKey(int32_t(16)), dsHashKey(int32_t(32)) );
}

// Keys whose hash is the key itself make bucket placement predictable.
TEST(DsHashMap, FirstUseShapeAndNodeOrder) {
  dsHASH_MAP<uint32_t, int> map;
  EXPECT_EQ(map.BucketCount(), 0);
  EXPECT_TRUE(map.Find(5).IsEnd());
  EXPECT_EQ(map.BucketCount(), 0);  // Find creates nothing
  auto first = map.FindOrInsertNode(1, 10);
  EXPECT_FALSE(first.existed);
  EXPECT_EQ(map.BucketCount(), 17);
  auto second = map.FindOrInsertNode(2, 20);
  // Nodes come from the end of a block of 16, downwards.
  EXPECT_EQ(reinterpret_cast<char *>(first.pos.node) - reinterpret_cast<char *>(second.pos.node),
            ptrdiff_t(sizeof(*first.pos.node)));
  auto again = map.FindOrInsertNode(1, 11);
  EXPECT_TRUE(again.existed);
  EXPECT_EQ(again.pos.node, first.pos.node);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(*map.FindValue(1), 11);
}

TEST(DsHashMap, LoadChecksPerInsertionPath) {
  // FindOrInsertNode into empty buckets never checks the load.
  dsHASH_MAP<uint32_t, int> a;
  for (uint32_t k = 0; k < 9; ++k) a.FindOrInsertNode(k, int(k));
  EXPECT_EQ(a.BucketCount(), 17);
  a.FindOrInsertNode(17, 0);  // shares bucket 0 with count 10 > 17 / 2
  EXPECT_EQ(a.BucketCount(), 71);
  for (uint32_t k : {0u, 3u, 8u, 17u}) EXPECT_FALSE(a.Find(k).IsEnd()) << k;

  dsHASH_MAP<uint32_t, int> b;
  for (uint32_t k = 0; k < 8; ++k) b.FindOrAdd(k);
  EXPECT_EQ(b.BucketCount(), 17);
  b.FindOrAdd(8);  // the 9th key makes the map more than half full
  EXPECT_EQ(b.BucketCount(), 71);
  EXPECT_EQ(b.FindOrAdd(3).Value(), 0);

  dsHASH_MAP<uint32_t, int> c;
  c.Rehash(20);
  EXPECT_EQ(c.BucketCount(), 23);
  c.Rehash(23);
  EXPECT_EQ(c.BucketCount(), 23);
}

TEST(DsHashMap, MatchesStdMapUnderRandomEdits) {
  dsHASH_MAP<dsSTRING, int> map;
  std::map<std::string, int> model;
  std::mt19937 rng(3);
  for (int step = 0; step < 20000; ++step) {
    std::string key = "key" + std::to_string(rng() % 3000);
    int op = int(rng() % 4);
    if (op == 0) {
      map.Remove(dsSTRING(key.c_str()));
      model.erase(key);
    } else if (op == 1) {
      map.FindOrAdd(dsSTRING(key.c_str())).Value() += 1;
      model[key] += 1;
    } else {
      map.FindOrInsertNode(dsSTRING(key.c_str()), step);
      model[key] = step;
    }
  }
  ASSERT_EQ(map.Count(), int32_t(model.size()));
  int32_t seen = 0;
  for (auto p = map.begin(); p != map.end(); ++p) {
    auto it = model.find(p.Key().CStr());
    ASSERT_NE(it, model.end());
    EXPECT_EQ(p.Value(), it->second);
    ++seen;
  }
  EXPECT_EQ(seen, map.Count());
  EXPECT_GE(map.BucketCount(), 2 * map.Count());

  // Removal by position walks on to the following node.
  int32_t removed = 0;
  for (auto p = map.begin(); !p.IsEnd();) {
    if (p.Value() % 2) {
      p = map.Remove(p);
      ++removed;
    } else {
      ++p;
    }
  }
  int32_t odd = 0;
  for (auto &kv : model) odd += kv.second % 2 ? 1 : 0;
  EXPECT_EQ(removed, odd);
  EXPECT_EQ(map.Count(), int32_t(model.size()) - odd);
}

TEST(DsHashMap, CopyClearAndReuse) {
  dsHASH_MAP<dsSTRING, dsSTRING> map;
  map.AddNew("alpha", "a value long enough for the heap");
  map.AddNew("beta", "b");
  dsHASH_MAP<dsSTRING, dsSTRING> copy(map);
  EXPECT_EQ(copy.BucketCount(), map.BucketCount());
  EXPECT_EQ(*copy.FindValue("alpha"), "a value long enough for the heap");
  EXPECT_NE(copy.FindValue("alpha")->CStr(), map.FindValue("alpha")->CStr());  // copies copy
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.BucketCount(), 0);
  EXPECT_TRUE(map.Find("beta").IsEnd());
  map.FindOrInsertNode("gamma", "g");
  EXPECT_EQ(map.BucketCount(), 17);
  EXPECT_EQ(*copy.FindValue("beta"), "b");
  dsHASH_MAP<dsSTRING, dsSTRING> empty, emptyCopy(empty);
  EXPECT_EQ(emptyCopy.BucketCount(), 0);
  dsHASH_MAP<dsSTRING, dsSTRING> moved(static_cast<dsHASH_MAP<dsSTRING, dsSTRING> &&>(copy));
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(moved.Count(), 2);
  map.Remove(dsSTRING("missing"));
  EXPECT_EQ(map.Count(), 1);
}

TEST(DsHashMap, WideAndPointerKeys) {
  dsHASH_MAP<const void *, int> byPointer;
  int a = 0, b = 0;
  byPointer.FindOrInsertNode(&a, 1);
  byPointer.FindOrInsertNode(&b, 2);
  EXPECT_EQ(*byPointer.FindValue(&b), 2);
  dsHASH_MAP<dsKEY128, int> wide;
  wide.FindOrInsertNode(dsKEY128{1, 2}, 12);
  wide.FindOrInsertNode(dsKEY128{2, 1}, 21);
  EXPECT_EQ(*wide.FindValue(dsKEY128{2, 1}), 21);
  EXPECT_EQ(dsHashKey(dsKEY128{1, 2}), 31u * dsHashMix64(1) + dsHashMix64(2));
}

}  // namespace
