// The property-sheet tree: lookup through parents and owners, store flags,
// paths, removal, merge, clone, typed reads and the lifetime of trees.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_section_node.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

TEST(PsSection, NullHandlesGiveDefaults) {
  psSECTION s;
  EXPECT_TRUE(s.Find("a").IsEmpty());
  EXPECT_EQ(s.GetInt("a", 7), 7);
  EXPECT_STREQ(s.GetString("a", "d").CStr(), "d");
  EXPECT_FALSE(s.GetStrId("a", "").IsSet());
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_EQ(s.CheckIndex(5), 0);
  EXPECT_TRUE(s.GetSection("").IsNull());
  EXPECT_TRUE(s.GetPath().Length() == 0);
}

TEST(PsSection, OwnEntryThenParentsLastAddedFirstThenOwners) {
  psSECTION root = ParseSheet(
      "p1 { k = 1; only1 = 11 }\n"
      "p2 { k = 2 }\n"
      "s { k = 0 }\n"
      "base { child { inherited = 5 } }\n"
      "a { child { own = 1 } }\n"
      "b { child { #no_parent } }\n");
  psSECTION s = root.GetSection("s");
  s.AddParent(root.GetSection("p1"));
  s.AddParent(root.GetSection("p2"));
  EXPECT_EQ(s.GetInt("k", -1), 0);
  EXPECT_EQ(s.GetInt("k", -1, psLOOKUP_SKIP_OWN), 2);  // the link added last wins
  EXPECT_EQ(s.GetInt("only1", -1), 11);
  s.AddParent(root.GetSection("p1"));  // re-adding moves it to the end
  EXPECT_EQ(s.GetInt("k", -1, psLOOKUP_SKIP_OWN), 1);
  EXPECT_EQ(s.GetInt("only1", -1, psLOOKUP_NO_INHERIT), -1);
  EXPECT_EQ(s.GetParentCount(), 2);

  // a.child inherits from base.child through a's parent, unless its owner
  // pass is switched off.
  root.GetSection("a").AddParent(root.GetSection("base"));
  root.GetSection("b").AddParent(root.GetSection("base"));
  psSECTION child = root.GetSection("a.child");
  EXPECT_EQ(child.GetInt("inherited", -1), 5);
  EXPECT_EQ(child.GetInt("inherited", -1, psLOOKUP_NO_OWNER), -1);
  EXPECT_EQ(root.GetInt("a.child.inherited", -1), 5);
  EXPECT_EQ(root.GetSection("b.child").GetInt("inherited", -1), -1);

  // Prefix matching takes the last entry whose key starts with the text.
  psSECTION p = ParseSheet("alpha = 1\nalps = 2\nbeta = 3\n");
  EXPECT_EQ(p.GetInt("al", -1, psLOOKUP_PREFIX), 2);
  EXPECT_EQ(p.GetInt("", -1, psLOOKUP_PREFIX), 3);
}

TEST(PsSection, ParentLinksInALoopEndTheWalk) {
  psSECTION root = ParseSheet("a { #parent b }\nb { #parent a }\n");
  EXPECT_EQ(root.GetSection("a").GetInt("missing", 4), 4);
  EXPECT_TRUE(root.GetSection("a").IsEmptyWithParents());
}

TEST(PsSection, StoreFlagsAndPaths) {
  psSECTION root;
  EXPECT_TRUE(root.SetValue("a.b.c", psMakeIntValue(1)));  // creates the null section and the path
  EXPECT_STREQ(root.GetSection("a").GetPath().CStr(), ".a");
  EXPECT_STREQ(root.GetSection("a.b").GetPath().CStr(), ".a.b");

  psSECTION s;
  s.Create();
  s.SetValue("k", psMakeIntValue(1));
  s.SetValue("z", psMakeIntValue(9));
  EXPECT_FALSE(s.SetValue("k", psMakeIntValue(2)));
  EXPECT_EQ(s.GetInt("k", 0), 1);
  EXPECT_TRUE(s.SetValue("k", psMakeIntValue(3), psSTORE_REPLACE));
  EXPECT_EQ(s.GetInt("k", 0), 3);
  EXPECT_STREQ(s.GetKeyAt(1).CStr(), "k");  // the replaced key moved to the end
  EXPECT_TRUE(s.SetValue("k", psMakeIntValue(4), psSTORE_APPEND));
  EXPECT_EQ(s.GetCount(), 3);
  int32_t found = s.GetInt("k", 0);
  EXPECT_TRUE(found == 3 || found == 4);
  // A scalar on the way of a path is replaced by a section.
  EXPECT_TRUE(s.SetValue("z.deep", psMakeIntValue(5)));
  EXPECT_EQ(s.GetInt("z.deep", 0), 5);
  // Empty components: nothing is found, an entirely empty path is the empty key.
  EXPECT_FALSE(s.Has(""));
  EXPECT_FALSE(s.SetValue("a..b", psMakeIntValue(1)));
  EXPECT_TRUE(s.SetValue("", psMakeIntValue(1)));
  EXPECT_TRUE(s.SetValue("", psMakeIntValue(2)));
  EXPECT_EQ(s.GetSection(""), s);

  // 64 components are accepted, 65 are not.
  std::string p64, p65;
  for (int i = 0; i < 64; ++i) p64 += (i ? ".n" : "n") + std::to_string(i);
  p65 = p64 + ".x";
  psSECTION deep;
  EXPECT_TRUE(deep.SetValue(p64.c_str(), psMakeIntValue(64)));
  EXPECT_EQ(deep.GetInt(p64.c_str(), 0), 64);
  EXPECT_FALSE(deep.SetValue(p65.c_str(), psMakeIntValue(65)));
  EXPECT_FALSE(deep.Has(p65.c_str()));
}

TEST(PsSection, RemoveAndRemoveAtKeepHeldChildrenAlive) {
  psSECTION root = ParseSheet("a { b { c = 1 } }\nx = 1\n");
  psSECTION b = root.GetSection("a.b");
  psSECTION a = root.GetSection("a");
  EXPECT_FALSE(root.Remove("nothere"));
  a.RemoveAt(0);
  // b lives on as a root of its own, with its children.
  EXPECT_TRUE(a.IsNull());
  EXPECT_STREQ(b.GetPath().CStr(), "b");
  EXPECT_EQ(b.GetInt("c", 0), 1);
  EXPECT_TRUE(b.GetOwner().IsNull());
  EXPECT_TRUE(root.Remove("x"));
  EXPECT_TRUE(root.Remove("a"));
  EXPECT_TRUE(root.IsNull());  // nothing left: the handle lets go
  EXPECT_EQ(b.GetInt("c", 0), 1);
}

TEST(PsSection, HandlesKeepWholeTreesAliveAndLoopsAreFreed) {
  psSECTION child;
  {
    psSECTION root = ParseSheet("a { v = 1 }\nb { #parent a\n  c { w = 2 } }\n");
    child = root.GetSection("b.c");
  }
  // The root's own handle is gone; the child's keeps every section.
  psSECTION owner = child.GetOwner();
  EXPECT_EQ(owner.GetInt("v", 0), 1);
  EXPECT_STREQ(owner.GetOwner().GetSection("a").GetPath().CStr(), ".a");
  EXPECT_EQ(child.GetInt("w", 0), 2);

  // Links inside one tree do not keep it alive: the sanitizer build would
  // report the tree if releasing the last outside handle did not free it.
  psSECTION loop = ParseSheet("a { #parent b\n x = 1 }\nb { #parent a }\n");
  EXPECT_EQ(loop.GetSection("a").GetParentCount(), 1);
  loop.Release();
}

// The outside references of the tree holding s, recounted if a move left the
// count to be recomputed.
int32_t OutsideRefs(const psSECTION &s) {
  psSECTION_TREE *t = s.Node()->tree;
  if (t->flags & psTREE_RECOUNT) {
    psSECTION probe = s;  // a copy and its release recount the tree
    probe.Release();
  }
  return t->count;
}

TEST(PsSection, TreeCountsFollowHandlesThroughMoves) {
  psSECTION root, a, b, other;
  root.Create();
  a.Create();
  b.Create();
  other.Create();
  a.SetValue("b", psVALUE::FromSection(b));  // b's tree joins a's
  EXPECT_EQ(a.Node()->tree, b.Node()->tree);
  EXPECT_EQ(a.Node()->tree->count, 2);  // kept exact by the move itself
  b.AddParent(other);                   // a link into another tree keeps it alive
  EXPECT_EQ(other.Node()->tree->count, 2);
  root.SetValue("a", psVALUE::FromSection(a));
  EXPECT_EQ(root.Node()->tree->count, 3);  // the handles root, a and b
  // b under a second key, of another section of the same tree: an inside
  // reference, so still three.
  root.SetValue("again", psVALUE::FromSection(b));
  EXPECT_EQ(OutsideRefs(root), 3);
  // a moves to other's tree; b, now owned by root, stays.
  other.SetValue("moved", psVALUE::FromSection(a));
  EXPECT_NE(a.Node()->tree, b.Node()->tree);
  EXPECT_EQ(OutsideRefs(root), 3);   // root, b, and a's entry holding b
  EXPECT_EQ(OutsideRefs(other), 4);  // other, a, root's entry holding a, b's link to other
  // Removing the entry that owns b detaches it into a tree of its own.
  EXPECT_TRUE(root.Remove("again"));
  EXPECT_EQ(OutsideRefs(root), 1);
  EXPECT_EQ(OutsideRefs(b), 2);  // b, and a's entry holding b
  root.SetValue("again", psVALUE::FromSection(b));
  EXPECT_EQ(OutsideRefs(root), 3);

  // Break the references from root's tree into other's, then let go.
  EXPECT_TRUE(root.Remove("a"));
  b.RemoveParent(other);
  EXPECT_EQ(OutsideRefs(other), 2);
  psSECTION keep = other.GetSection("moved.b");
  EXPECT_EQ(keep, b);
  a.Release();
  b.Release();
  other.Release();  // other's tree goes, and with it a's entry holding b
  root.Release();
  EXPECT_EQ(OutsideRefs(keep), 1);
  EXPECT_EQ(keep.GetOwner().GetSection("again"), keep);
}

TEST(PsSection, CloneCopiesOwnedChildrenAndSharesLinks) {
  psSECTION src = ParseSheet("a { v = 1 }\nb { #parent a\n w = 2 }\n");
  psSECTION clone = src.Clone();
  src.Release();
  psSECTION cb = clone.GetSection("b");
  EXPECT_EQ(cb.GetInt("v", 0), 1);  // through the link into the source's a
  EXPECT_NE(cb.GetParentAt(0), clone.GetSection("a"));
  clone.GetSection("a").SetValue("v", psMakeIntValue(5), psSTORE_REPLACE);
  EXPECT_EQ(cb.GetInt("v", 0), 1);
  EXPECT_EQ(cb.GetOwner(), clone);
  EXPECT_TRUE(psARRAY().Clone().IsNull());
}

TEST(PsSection, MergeAddsMissingKeysAndMergesSections) {
  psSECTION dst = ParseSheet("n = 1\nsub { a = 1 }\nkeep = 5\n");
  psSECTION src = ParseSheet("n = 2\nsub { a = 2; b = 3 }\nnew { x = 1 }\nkeep { y = 1 }\n");
  dst.Merge(src);
  EXPECT_EQ(dst.GetInt("n", 0), 1);
  EXPECT_EQ(dst.GetInt("sub.a", 0), 1);
  EXPECT_EQ(dst.GetInt("sub.b", 0), 3);
  EXPECT_EQ(dst.GetInt("new.x", 0), 1);
  EXPECT_EQ(dst.GetInt("keep", 0), 5);
  EXPECT_NE(dst.GetSection("new"), src.GetSection("new"));  // cloned, not shared
  dst.Merge(src, psSTORE_REPLACE);
  EXPECT_EQ(dst.GetInt("n", 0), 2);
  dst.Merge(dst, psSTORE_APPEND);  // merging into itself ends
  EXPECT_GT(dst.GetCount(), 5);
}

TEST(PsSection, TypedReadsConvertByTheirContexts) {
  psSECTION s = ParseSheet(
      "i = 7\nf = 2.7\nb = yes\ns = \"0x1F\"\nt = \"true\"\nw = word\npair = [3]\npair2 = [1, 2]\n");
  EXPECT_EQ(s.GetInt("f", 0), 2);           // float to int truncates
  EXPECT_EQ(s.GetFloat("i", 0), 7.0f);
  EXPECT_EQ(s.GetInt("s", -1), -1);         // text reads as an int only in the text context
  int32_t hex = 0;
  EXPECT_TRUE(s.Find("s").ConvertToInt(hex, psCONVERT_TEXT));
  EXPECT_EQ(hex, 31);                        // "%i" reads hex
  EXPECT_TRUE(s.GetBool("t", false));
  EXPECT_TRUE(s.GetBool("b", false));
  EXPECT_EQ(s.GetInt("b", -1), -1);         // a psBOOL is no int outside the text context
  EXPECT_FALSE(s.GetBool("w", false));
  EXPECT_STREQ(s.GetString("b", "").CStr(), "Yes");
  EXPECT_STREQ(s.GetString("f", "").CStr(), "2.700000");
  EXPECT_EQ(s.GetStrId("w", ""), dsStrIdFromCStr("word", false));
  char buf[4];
  EXPECT_TRUE(s.ReadText("w", buf, sizeof(buf)));
  EXPECT_STREQ(buf, "wor");
  int32_t x = 0, y = 0;
  EXPECT_TRUE(s.ReadIntPair("pair", x, y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 3);
  EXPECT_TRUE(s.ReadIntPair("pair2", x, y));
  EXPECT_EQ(y, 2);
  EXPECT_TRUE(s.ReadIntPair("i", x, y));
  EXPECT_EQ(x, 7);
  x = 99;
  EXPECT_FALSE(s.ReadIntPair("none", x, y));
  EXPECT_EQ(x, 99);
  EXPECT_EQ(s.GetArray("i").GetCount(), 1);  // a scalar reads as one element

  uint32_t word = 0xF0;
  EXPECT_TRUE(s.ReadFlag("b", word, 0x1u, -1));
  EXPECT_EQ(word, 0xF1u);
  EXPECT_FALSE(s.ReadFlag("none", word, 0x10u, 0));
  EXPECT_EQ(word, 0xE1u);
  EXPECT_FALSE(s.ReadFlag("none", word, 0x2u, -1));
  EXPECT_EQ(word, 0xE1u);
  uint8_t small = 0;
  EXPECT_FALSE(s.ReadFlag("none", small, uint8_t(4), 1));
  EXPECT_EQ(small, 4);
}

TEST(PsSection, SortedLookupFindsEveryKeyAfterManyStores) {
  psSECTION s;
  for (int i = 0; i < 300; ++i) s.SetValue(("k" + std::to_string(i)).c_str(), psMakeIntValue(i));
  s.SetLookupMode(true);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(s.GetInt(("k" + std::to_string(i)).c_str(), -1), i);
  s.RemoveAt(10);
  EXPECT_EQ(s.GetInt("k11", -1), 11);
  EXPECT_EQ(s.GetInt("k10", -1), -1);
}

TEST(PsArray, ElementsAndTypedReads) {
  psARRAY a;
  a.Append(psMakeIntValue(1));
  a.Append(psMakeStringValue("x"));
  a.InsertAt(0, psMakeFloatValue(0.5f));
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetFloat(0, 0), 0.5f);
  EXPECT_EQ(a.GetInt(1, 0), 1);
  EXPECT_STREQ(a.GetString(2, "").CStr(), "x");
  EXPECT_EQ(a.GetInt(9, -3), -3);
  psARRAY shared = a;
  psARRAY copy = a.Clone();
  a.RemoveRange(0, 2);
  EXPECT_EQ(shared.GetCount(), 1);
  EXPECT_EQ(copy.GetCount(), 3);
  a.SetElements(a.GetData(), a.GetCount());  // from its own storage
  EXPECT_STREQ(a.GetString(0, "").CStr(), "x");
  a.PopBack();
  EXPECT_TRUE(a.IsEmpty());
  psVALUE list = psVALUE::FromValueList(nullptr, 0);
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_EQ(list.GetKind(), psVALUE_KIND_ARRAY);
}

}  // namespace

namespace {

TEST(PsTypeRegistry, ConvertersByContextAndComparers) {
  psTypeInt();  // builds the basic records and their converters
  EXPECT_NE(psFindConverter(psKIND_INT, psKIND_FLOAT, psCONVERT_READ), nullptr);
  EXPECT_EQ(psFindConverter(psKIND_FLOAT, psKIND_INT, psCONVERT_READ), nullptr);  // floats become ints only as text
  EXPECT_NE(psFindSecondConverter(psKIND_FLOAT, psKIND_INT, psCONVERT_TEXT), nullptr);
  EXPECT_EQ(psFindConverter(0, psKIND_INT, psCONVERT_TEXT), nullptr);
  EXPECT_EQ(psFindConverter(psKIND_INT, 40, psCONVERT_TEXT), nullptr);
  // The first registration of a slot wins.
  auto cmp = [](const void *, const void *) -> int32_t { return 0; };
  auto other = [](const void *, const void *) -> int32_t { return 1; };
  psRegisterComparer(30, 30, cmp);
  psRegisterComparer(30, 30, other);
  EXPECT_EQ(psGetComparer(30, 30)(nullptr, nullptr), 0);
  EXPECT_EQ(psGetComparer(31, 30), nullptr);
  int32_t out = 0;
  float f = -2.7f;
  EXPECT_EQ(psTypeFloat()->ReadAs(&f, &out, psTypeInt(), psCONVERT_TEXT), 1);
  EXPECT_EQ(out, -2);
  float huge = 3e9f;
  EXPECT_EQ(psTypeFloat()->ConvertTo(&huge, &out, psTypeInt(), psCONVERT_TEXT), 1);
  EXPECT_EQ(out, INT32_MIN);
}

}  // namespace
