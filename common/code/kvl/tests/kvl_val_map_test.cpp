// The interpreter's value map and the class-ancestry walks.
#include "kvl/runtime/values/kvl_val_map.h"
#include "kvl_test_util.h"

namespace {

kvlVAL Int(int32_t v) {
  kvlVAL out;
  out.SetInt(v);
  return out;
}
kvlVAL Text(const char *t) {
  kvlVAL out;
  out.SetString(t);
  return out;
}

TEST(KvlValMap, SetReplacesAndFindFallsBackToTheGivenPointer) {
  kvlVAL_MAP map;
  kvlVAL fallback;
  EXPECT_EQ(map.Find(dsSTRING("x"), &fallback), &fallback);
  EXPECT_EQ(map.Find(dsSTRING("x"), nullptr), nullptr);
  map.Set(dsSTRING("x"), Int(1));
  map.Set(dsSTRING("y"), Text("text"));
  map.Set(dsSTRING("x"), Int(5));
  EXPECT_EQ(map.Count(), 2);
  kvlVAL *x = map.Find(dsSTRING("x"), &fallback);
  ASSERT_NE(x, &fallback);
  EXPECT_EQ(x->GetInt(), 5);
  map.Set(dsSTRING("x"), *x);  // setting a value onto itself keeps it
  EXPECT_EQ(map.Find(dsSTRING("x"), nullptr)->GetInt(), 5);
  EXPECT_STREQ(map.Find(dsSTRING("y"), nullptr)->GetString().CStr(), "text");
}

class KvlAncestry : public KvlFixture {};

TEST_F(KvlAncestry, ChainRunsFromTheRootAndComparisonStopsAtTheFirstDifference) {
  kvlCLASS *a = Commit(NewClass("A"));
  kvlCLASS *b = Commit(NewClass("B", a));
  kvlCLASS *c = Commit(NewClass("C", b));
  kvlCLASS *d = Commit(NewClass("D", a));
  dsARRAY<const kvlCLASS *> chain;
  kvlClassCollectAncestry(c, chain);
  const kvlCLASS *root = sys->GetObjectClass();
  ASSERT_EQ(chain.Length(), 4);  // object, A, B, C
  EXPECT_EQ(chain[0], root);
  EXPECT_EQ(chain[1], a);
  EXPECT_EQ(chain[2], b);
  EXPECT_EQ(chain[3], c);

  int32_t index = 0;
  EXPECT_FALSE(kvlClassDiffersFromAncestry(b, chain, index));  // B's chain is a prefix of C's
  EXPECT_EQ(index, 3);
  index = 0;
  EXPECT_TRUE(kvlClassDiffersFromAncestry(d, chain, index));  // D branches off after A
  EXPECT_EQ(index, 2);
  index = 0;
  EXPECT_FALSE(kvlClassDiffersFromAncestry(c, chain, index));
  EXPECT_EQ(index, 4);
}

}  // namespace
