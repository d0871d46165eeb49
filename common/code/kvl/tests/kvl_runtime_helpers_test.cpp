// Runtime helpers: case mapping of UTF-8 text, trimming, and the rules of
// object and type handles (equality, self-assignment, objects the system
// does not own).
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/refs/kvl_handle_ops.h"
#include "kvl/runtime/text/kvl_string_helpers.h"
#include "kvl_test_util.h"

namespace {

TEST(KvlStringHelpers, CaseMappingCoversNonAsciiLettersAndGivesEmptyOnFailure) {
  const struct {
    const char *text;
    bool upper;
    const char *expected;
  } cases[] = {
      {"abc", true, "ABC"},
      {"ABC", false, "abc"},
      {"", false, ""},
      {"Grüße, éà", true, "GRÜßE, ÉÀ"},  // mapped one unit at a time: ß has no one-letter capital
      {"привет мир", true, "ПРИВЕТ МИР"},
      {"ΑΒΓ 123", false, "αβγ 123"},
      {"a\xff", true, ""},  // not UTF-8
  };
  for (const auto &c : cases) {
    dsSTRING out("stale");
    kvlStringCaseMap(out, dsSTRING(c.text), c.upper);
    EXPECT_STREQ(out.CStr(), c.expected) << c.text;
  }
}

TEST(KvlStringHelpers, TrimCopyDropsOuterWhiteSpaceOnly) {
  const struct {
    const char *text, *expected;
  } cases[] = {{"   ", ""}, {"", ""}, {" \t a b \n", "a b"}, {"x", "x"}};
  for (const auto &c : cases) {
    dsSTRING out;
    const dsSTRING in(c.text);
    kvlStringTrimCopy(in, out);
    EXPECT_STREQ(out.CStr(), c.expected) << '"' << c.text << '"';
    EXPECT_STREQ(in.CStr(), c.text);
  }
}

class KvlHandles : public KvlFixture {};

TEST_F(KvlHandles, DetachedObjectsEqualNullAndLiveOnesOnlyThemselves) {
  kvlCLASS *cls = Commit(NewClass("Thing"));
  kvlOBJ_REF a, b, dead;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, a));
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, b));
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, dead));
  EXPECT_TRUE(sys->DisposeObjRef(dead));
  const kvlOBJ_REF null1, null2;
  EXPECT_TRUE(kvlObjRefEquals(null1, null2));
  EXPECT_TRUE(kvlObjRefEquals(null1, dead));
  EXPECT_TRUE(kvlObjRefEquals(dead, null1));
  EXPECT_TRUE(kvlObjRefEquals(a, a));
  EXPECT_FALSE(kvlObjRefEquals(a, b));
  EXPECT_FALSE(kvlObjRefEquals(a, null1));
  EXPECT_FALSE(kvlObjRefEquals(dead, a));
}

TEST_F(KvlHandles, SelfAssignedTypeKeepsItsCountAndAnUnownedObjectSurvivesItsLastRelease) {
  kvlTYPE_REF t = kvlTYPE_REF::Create(sys->FindBuiltinType(kvlNameHash("int")));
  ASSERT_FALSE(t.IsNull());
  const int32_t count = t.GetCount();
  t = t;
  EXPECT_FALSE(t.IsNull());
  EXPECT_EQ(t.GetCount(), count);

  kvlCLASS *cls = Commit(NewClass("Loose"));
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  kvlOBJECT *raw = obj.Get();
  dsWEAK_PTR<kvlOBJECT> watch(raw);
  raw->ChangeFlags(kvlOBJ_DISPOSING, true);
  obj.Reset();
  EXPECT_EQ(watch.Get(), raw);  // still alive
  raw->ChangeFlags(kvlOBJ_DISPOSING, false);
  raw->AddRef();
  raw->Release();
  EXPECT_EQ(watch.Get(), nullptr);
}

}  // namespace
