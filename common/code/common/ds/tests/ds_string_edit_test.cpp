// Searching and editing engine strings in place: insertion and its growth,
// deletion, search bounds, replacement, case, trimming, padding and the
// writable-buffer protocol.
#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

#include <gtest/gtest.h>

namespace {

TEST(DsStringEdit, FindBounds) {
  dsSTRING s("abcabc");
  EXPECT_EQ(s.Find('c'), 2);
  EXPECT_EQ(s.Find('c', 3), 5);
  EXPECT_EQ(s.Find('c', 6), -1);
  EXPECT_EQ(s.Find('c', -1), -1);
  EXPECT_EQ(s.Find("bc", 2), 4);
  EXPECT_EQ(s.Find("", 6), -1);  // start at the length fails even for an empty pattern
  EXPECT_EQ(s.Find("", 2), 2);
  EXPECT_EQ(s.Find(dsSTRING_REF(nullptr)), -1);
  // A reference of known length matches over that length only.
  EXPECT_EQ(s.Find(dsSTRING_REF("cab-and-more", 3)), 2);
  EXPECT_EQ(s.ReverseFind(dsSTRING_REF("abz", 2)), 3);
  dsSTRING ins("<>");
  ins.Insert(1, dsSTRING_REF("middle part", 6));
  EXPECT_EQ(ins, "<middle>");

  dsSTRING t("xxabxx");
  EXPECT_EQ(t.Find("abxxy"), -1);  // runs past the end
  EXPECT_EQ(t.ReverseFind("ab"), 2);
  EXPECT_EQ(t.ReverseFind("xx"), 4);
  EXPECT_EQ(t.ReverseFind("xx", 3), 0);
  EXPECT_EQ(t.ReverseFind('a', -1), 2);
  EXPECT_EQ(dsSTRING().ReverseFind('a', -1), -1);
  EXPECT_EQ(dsSTRING().ReverseFind("", -1), -1);
}

TEST(DsStringEdit, CaseInsensitiveSearchTouchesOnlyAscii) {
  dsSTRING s("Hello \xC9t\xE9");
  EXPECT_EQ(s.Find("hello", 0, true), 0);
  EXPECT_EQ(s.Find('h', 0, true), 0);
  EXPECT_EQ(s.Find("\xE9t", 0, true), -1);  // 0xC9 and 0xE9 are not folded
  EXPECT_EQ(s.Find("\xC9T", 0, true), 6);
  EXPECT_TRUE(s.EndsWith("T\xE9", true));
  EXPECT_FALSE(s.EndsWith("T\xE9", false));
  s.MakeUpper();
  EXPECT_EQ(s, "HELLO \xC9T\xE9");

  dsWSTRING w(u"Abc");
  dsWSTRING lower;
  w.GetLower(lower);
  EXPECT_TRUE(lower == u"abc");
}

TEST(DsStringEdit, ReplaceCountsNonOverlappingOccurrences) {
  struct {
    const char *text, *pattern, *replacement, *result;
    int32_t count;
  } cases[] = {
      {"aaaa", "aa", "a", "aa", 2},
      {"aaa", "aa", "a", "aa", 1},
      {"abc", "", "x", "abc", 0},
      {"abc", "z", "x", "abc", 0},
      {"a.b.c", ".", "::", "a::b::c", 2},
      {"xyxy", "xy", "", "", 2},
      {"ab", "ab", "a long replacement text", "a long replacement text", 1},
  };
  for (const auto &c : cases) {
    dsSTRING s(c.text);
    EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << c.text;
    EXPECT_EQ(s, c.result) << c.text;
  }
  dsSTRING r("a long string with the letter t in it");
  EXPECT_EQ(r.Replace('t', 'T'), 7);
  // The pattern may come from the string itself.
  dsSTRING self("abcabcabcabcabcabc");
  EXPECT_EQ(self.Replace(dsSTRING_REF(self.CStr(), 3), "x"), 6);
  EXPECT_EQ(self, "xxxxxx");
}

TEST(DsStringEdit, InsertGrowsByRuleAndStopsAtNul) {
  dsSTRING s("123456789012345");
  s.Insert(0, "ab", -1);
  EXPECT_EQ(s.Capacity(), 23);  // Reserve(15 + max(2, 7))
  EXPECT_EQ(s, "ab123456789012345");
  dsSTRING t("xy");
  t.Insert(1, "abc\0efghij", 10);
  EXPECT_EQ(t, "xabcy");
  t.Insert(0, static_cast<const char *>(nullptr), 3);
  EXPECT_EQ(t, "xabcy");
  t.Insert(5, '-', 3);
  EXPECT_EQ(t, "xabcy---");
  t.Insert(0, dsSTRING("<"));
  EXPECT_EQ(t, "<xabcy---");
  t.Delete(1, 2);
  EXPECT_EQ(t, "<bcy---");
  t.Delete(4, -1);
  EXPECT_EQ(t, "<bcy");
  t.Delete(2, 100);
  EXPECT_EQ(t, "<b");
  t.SetLength(5, '.');
  EXPECT_EQ(t, "<b...");
  t.SetLength(1, '.');
  EXPECT_EQ(t, "<");
}

TEST(DsStringEdit, SubStrAndReferences) {
  dsSTRING s("hello world");
  dsSTRING out;
  s.SubStr(out, 6, -1);
  EXPECT_EQ(out, "world");
  s.SubStr(out, 0, 5);
  EXPECT_EQ(out, "hello");
  dsSTRING_REF("abc\0def", 7).SubStr(out, 1, 5);
  EXPECT_EQ(out, "bc");
  dsSTRING_REF("mixed Case").GetUpper(out);
  EXPECT_EQ(out, "MIXED CASE");

  dsWSTRING_REF wr(u"file.TXT");
  EXPECT_TRUE(wr.EndsWith(u".txt", true));
  EXPECT_FALSE(wr.EndsWith(u".txt", false));
  EXPECT_TRUE(wr.EndsWith(u""));
  EXPECT_FALSE(dsWSTRING_REF(u"a").EndsWith(u"ab"));
  dsWSTRING w(u"prefix.name");
  EXPECT_TRUE(w.StartsWithAt(u"NAME", true, 7));
  EXPECT_FALSE(w.StartsWithAt(u"names", false, 7));
  EXPECT_TRUE(w.StartsWithAt(u"", false, 11));
}

TEST(DsStringEdit, TrimAndPad) {
  dsSTRING blanks(" \t\r\n ");
  blanks.Trim();
  EXPECT_EQ(blanks, "");
  dsSTRING s("  ab c \n");
  dsSTRING l = s, r = s;
  s.Trim();
  l.TrimLeft();
  r.TrimRight();
  EXPECT_EQ(s, "ab c");
  EXPECT_EQ(l, "ab c \n");
  EXPECT_EQ(r, "  ab c");
  EXPECT_EQ(dsSTRING("ab").PadLeft(4), "  ab");
  EXPECT_EQ(dsSTRING("ab").PadRight(4), "ab  ");
  EXPECT_EQ(dsSTRING("ab").PadLeft(1), "ab");
  dsWSTRING w(u"  w ");
  EXPECT_TRUE(w.GetTrimmed() == u"w");
}

TEST(DsStringEdit, LockAndUnlock) {
  dsSTRING s("keep");
  char *b = s.Lock(2);
  EXPECT_STREQ(b, "ke");
  b = s.Lock(40);
  memcpy(b, "a text of some length", 22);
  s.Unlock();
  EXPECT_EQ(s, "a text of some length");
  EXPECT_EQ(s.MaxLength(), 40);

  // A buffer filled to its capacity without a NUL keeps capacity - 1 characters.
  dsSTRING full;
  b = full.Lock(5);
  memset(b, 'z', 16);
  full.Unlock();
  EXPECT_EQ(full.Length(), 15);
  EXPECT_EQ(full.MaxLength(), 15);
}

}  // namespace
