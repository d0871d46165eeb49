// Plain property-sheet reads beside the typed values: integer triples,
// expressions and string-id sets at a path, and the empty value.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_condition.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

TEST(PsSectionReads, IntTripleAndEmptyValue) {
  psSECTION r = ParseSheet("i3 = [1.9, -2, 3]\nshort = [1, 2]\n");
  int32_t i3[3] = {};
  EXPECT_TRUE(r.ReadInt3("i3", i3));
  EXPECT_EQ(i3[0], 1);
  EXPECT_EQ(i3[1], -2);
  EXPECT_FALSE(r.ReadInt3("short", i3));
  EXPECT_TRUE(psMakeEmptyValue().IsEmpty());
}

TEST(PsSectionReads, ExpressionAtAPath) {
  psSECTION s = ParseSheet("e = \"a | !b\"\nbad = \"a (\"\nnone = \"\"\n");
  dsCONDITION expr;
  ASSERT_TRUE(s.ReadExpression("e", expr));
  EXPECT_EQ(expr.Program().Length(), 4);
  EXPECT_FALSE(s.ReadExpression("bad", expr));
  EXPECT_TRUE(expr.IsEmpty());
  EXPECT_TRUE(s.ReadExpression("none", expr));
  EXPECT_TRUE(expr.IsEmpty());
}

TEST(PsSectionReads, StrIdSetIsSortedWithoutDuplicates) {
  psSECTION s = ParseSheet("ids = [b, a, c, a, b]");
  dsARRAY<dsSTRID> set;
  EXPECT_TRUE(s.ReadStrIdSet("ids", set));
  ASSERT_EQ(set.Length(), 3);
  EXPECT_LT(set[0].CStr(), set[1].CStr());
  EXPECT_LT(set[1].CStr(), set[2].CStr());
}

}  // namespace
