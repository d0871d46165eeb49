// Wildcard patterns: compiled records, include/exclude lists and matching.
#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_wildcard.h"

namespace {

std::string Text(const dsWILDCARD_FILTER &f, int32_t offset) {
  return offset < 0 ? std::string("<none>") : std::string(f.PoolText(offset));
}

TEST(DsWildcard, CompilesPrefixMiddleSuffixAndExact) {
  dsWILDCARD_FILTER f;
  ASSERT_TRUE(f.Compile("door", true));
  ASSERT_EQ(f.Includes().Length(), 1);
  EXPECT_EQ(f.Includes()[0].exact, 1);
  EXPECT_EQ(Text(f, f.Includes()[0].first), "door");

  ASSERT_TRUE(f.Compile("door*", true));
  const dsWILDCARD_PATTERN &prefix = f.Includes()[0];
  EXPECT_EQ(prefix.exact, 0);
  EXPECT_EQ(Text(f, prefix.first), "door");
  EXPECT_EQ(prefix.last, -1);

  ASSERT_TRUE(f.Compile("*.ps", true));
  EXPECT_EQ(f.Includes()[0].first, -1);
  EXPECT_EQ(Text(f, f.Includes()[0].last), ".ps");

  ASSERT_TRUE(f.Compile("a*b*c", true));
  const dsWILDCARD_PATTERN &three = f.Includes()[0];
  EXPECT_EQ(Text(f, three.first), "a");
  EXPECT_EQ(Text(f, three.middle[0]), "b");
  EXPECT_EQ(three.middle[1], -1);
  EXPECT_EQ(Text(f, three.last), "c");
  EXPECT_EQ(three.hasMiddle, 1);
  EXPECT_EQ(three.totalLength, 3);

  ASSERT_TRUE(f.Compile("a*b*c*d*e*f*g", true));
  const dsWILDCARD_PATTERN &many = f.Includes()[0];
  EXPECT_EQ(Text(f, many.first), "a");
  EXPECT_EQ(Text(f, many.middle[3]), "e");
  EXPECT_EQ(Text(f, many.last), "g");
  EXPECT_EQ(many.totalLength, 6);
}

TEST(DsWildcard, TildeSwitchesBetweenIncludeAndExclude) {
  dsWILDCARD_FILTER f;
  ASSERT_TRUE(f.Compile("a|~b~c", true));
  ASSERT_EQ(f.Includes().Length(), 2);
  ASSERT_EQ(f.Excludes().Length(), 1);
  EXPECT_EQ(Text(f, f.Includes()[0].first), "a");
  EXPECT_EQ(Text(f, f.Excludes()[0].first), "b");
  EXPECT_EQ(Text(f, f.Includes()[1].first), "c");
}

TEST(DsWildcard, EmptyAlternativeMatchesEverything) {
  dsWILDCARD_FILTER f;
  dsARRAY<dsSTRING> none;
  dsWILDCARD_PATTERN p = f.CompileAlternative(none);
  EXPECT_EQ(Text(f, p.first), "");
  EXPECT_TRUE(f.MatchPattern(p, "anything", 8));
  dsARRAY<dsSTRING> stars;
  stars.Add(dsSTRING());
  stars.Add(dsSTRING());
  EXPECT_TRUE(f.MatchPattern(f.CompileAlternative(stars), "", 0));
}

TEST(DsWildcard, Matches) {
  struct Case { const char *pattern; bool caseSensitive; const char *text; bool selected; } cases[] = {
      {"", true, "whatever", true},
      {"door", true, "door", true},
      {"door", true, "doors", false},
      {"*.PS", false, "data/Config.ps", true},
      {"*.PS", true, "data/config.ps", false},
      {"a*b*c", true, "axxbyyc", true},
      {"a*b*c", true, "abc", true},
      {"a*b*c", true, "acb", false},
      {"ab*bc", true, "abc", false},  // prefix and suffix may not overlap
      {"a*bb*b*a", true, "abba", false},
      {"a*bb*b*a", true, "abbba", true},
      {"*.ps|*.json~temp*", true, "temp.ps", false},
      {"*.ps|*.json~temp*", true, "base.json", true},
      {"*.ps|*.json~temp*", true, "base.txt", false},
      {"~temp*", true, "base.txt", false},  // exclusions alone select nothing
      {"*", true, "", true},
  };
  for (const Case &c : cases) {
    dsWILDCARD_FILTER f;
    ASSERT_TRUE(f.Compile(c.pattern, c.caseSensitive)) << c.pattern;
    EXPECT_EQ(f.Match(c.text), c.selected) << c.pattern << " / " << c.text;
  }
}

TEST(DsWildcard, RefusesPiecesTooLongForTheRecord) {
  dsWILDCARD_FILTER f;
  std::string huge(40000, 'x');
  huge += "*";
  EXPECT_FALSE(f.Compile(huge.c_str(), true));
  EXPECT_TRUE(f.IsEmpty());
}

}  // namespace
