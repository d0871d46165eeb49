// UTF-8 / UTF-16 conversions and wide case mapping.
#include "common/ap/os/ap_os_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(apOsText, RoundTripsAndStrictRejection) {
  const char *utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";  // "Grüß € 😀"
  dsWSTRING wide = dsUtf8ToWide(utf8);
  EXPECT_EQ(wide.Length(), 9);  // the emoji is a surrogate pair
  EXPECT_EQ(wide.CStr()[2], u'\u00FC');
  EXPECT_EQ(wide.CStr()[7], 0xD83D);
  EXPECT_EQ(dsWideToUtf8(wide), utf8);

  const char *invalid[] = {"a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "x\xFFy"};
  for (const char *bad : invalid) EXPECT_EQ(dsUtf8ToWide(bad).Length(), 0) << bad;
  EXPECT_EQ(osAnsiToWide("x\xFFy").CStr()[1], 0xFFFD);  // lenient form keeps going

  char16_t buf[4];
  EXPECT_TRUE(osUtf8ToWideBuf("abc", buf, 4));
  EXPECT_FALSE(osUtf8ToWideBuf("abcd", buf, 4));
  char out[4];
  EXPECT_TRUE(osWideToUtf8Buf(u"\u00FC", out, 3));
  EXPECT_STREQ(out, "\xC3\xBC");
  EXPECT_FALSE(osWideToUtf8Buf(u"\u20AC", out, 3));
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_EQ(dsWideToUtf8(lone), "a\xEF\xBF\xBD");
}

TEST(apOsText, CaseMappingCoversMoreThanAscii) {
  const char16_t text[] = u"Straße ÄÖ ÿ";
  char16_t upper[32] = {}, lower[32] = {};
  int32_t n = osMapStringCase(text, -1, upper, 32, 1);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(upper[0], u'S');
  EXPECT_EQ(upper[1], u'T');
  EXPECT_EQ(upper[10], u'\u0178');  // ÿ -> Ÿ
  osMapStringCase(text, -1, lower, 32, 0);
  EXPECT_EQ(lower[7], u'\u00E4');  // Ä -> ä
  EXPECT_EQ(osMapStringCase(text, 11, lower, 3, 0), 3);
}
