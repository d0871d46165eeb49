// Deep equality of property-sheet sections and arrays.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_equal.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

TEST(PsEqual, SectionsAndArraysCompareDeeply) {
  struct CASE { const char *a; const char *b; bool equal; } cases[] = {
      {"", "", true},
      {"x = 1\n", "", false},
      {"", "x = 1\n", false},
      {"x = 1\ny = \"s\"\n", "y = \"s\"\nx = 1\n", true},           // key order does not matter
      {"x = 1\n", "x = 2\n", false},
      {"x = 1\n", "z = 1\n", false},                                 // same count, other key
      {"x = 1\n", "x = 1\ny = 2\n", false},
      {"s { a = 1; b = 2 }\n", "s { b = 2; a = 1 }\n", true},           // nested sections
      {"s { a = 1 }\n", "s { a = 3 }\n", false},
      {"s { a = 1 }\n", "s = [1]\n", false},                          // section against array
      {"v = [1 2 [3 4]]\n", "v = [1 2 [3 4]]\n", true},
      {"v = [1 2]\n", "v = [2 1]\n", false},                        // arrays keep their order
      {"v = [1 2]\n", "v = [1 2 3]\n", false},
      {"v = [1 \"1\"]\n", "v = [1 1]\n", false},                     // same text, other kind
      {"v = [{ a = 1 }]\n", "v = [{ a = 1 }]\n", true},
  };
  for (const CASE &c : cases) {
    psSECTION a = ParseSheet(c.a);
    psSECTION b = ParseSheet(c.b);
    EXPECT_EQ(psSectionEqual(a, b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(psSectionEqual(b, a), c.equal) << c.b << " vs " << c.a;
  }
  EXPECT_TRUE(psSectionEqual(psSECTION(), ParseSheet("")));
  EXPECT_TRUE(psArrayEqual(psARRAY(), psARRAY()));
}

}  // namespace
