// The format checker: kinds parsed from formats (Windows size prefixes at
// their width on this platform) and the exact failure messages.
#include "common/ds/ds_format_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/ds/ds_string.h"

namespace {

std::vector<int32_t> Kinds(const char *format, bool *ok = nullptr, dsSTRING *message = nullptr) {
  dsFORMAT_ARG_KINDS kinds;
  dsSTRING msg;
  bool result = dsCheckFormatString(dsSTRING(format), kinds, msg);
  if (ok) *ok = result;
  if (message) *message = msg;
  return std::vector<int32_t>(kinds.kinds, kinds.kinds + kinds.count);
}

TEST(DsFormatCheck, ParsesKindsInOrder) {
  using V = std::vector<int32_t>;
  struct {
    const char *format;
    V kinds;
  } cases[] = {
      {"no conversions", {}},
      {"100%%", {}},
      {"%d items in %s", {2, 5}},
      {"%5.2f %p %c", {4, 6, 1}},
      {"%lld %llu %llx %llX %lli %llo", {3, 3, 3, 3, 3, 3}},
      {"%ld %zu %hd", {2, 2, 2}},
      {"%lf %Lf %g", {4, 4, 4}},
      // Windows size prefixes, read at their width on this platform.
      {"%I64d %I64x %Iu %Id %I32d", {3, 3, 3, 3, 2}},
      {"ends with %", {0}},
      {"ends with %5", {0}},
  };
  for (const auto &c : cases) {
    bool ok = false;
    EXPECT_EQ(Kinds(c.format, &ok), c.kinds) << c.format;
    EXPECT_TRUE(ok) << c.format;
  }
}

TEST(DsFormatCheck, FailureMessages) {
  bool ok = true;
  dsSTRING message;
  Kinds("value %y", &ok, &message);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Undefined symbol 'y' after '%', while parsing format string 'value %y'");
  Kinds("%*d", &ok, &message);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "Undefined symbol '*' after '%', while parsing format string '%*d'");

  // Runs of length modifiers, or modifiers that do not fit the conversion,
  // would make the formatter read other arguments than the kinds say.
  struct {
    const char *format;
    char symbol;
  } shapes[] = {{"%6Illlld2%4s", 'l'}, {"%lls", 'l'}, {"%ls", 'l'}, {"%hp", 'h'}, {"%5.2.1f", '.'},
                {"%hhlx", 'l'}, {"%I64f", 'I'}, {"%Ld", 'L'}, {"%3-d", '-'}};
  for (const auto &c : shapes) {
    Kinds(c.format, &ok, &message);
    EXPECT_FALSE(ok) << c.format;
    EXPECT_EQ(message, dsSTRING::Format("Undefined symbol '%c' after '%%', while parsing format string '%s'",
                                        c.symbol, c.format))
        << c.format;
  }
  EXPECT_EQ(Kinds("%-08.3lf %#x %+5hhd %zu %jd %td %.3s %I32u", &ok), (std::vector<int32_t>{4, 2, 2, 2, 2, 2, 5, 2}));
  EXPECT_TRUE(ok);

  const char *sixteen = "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%%%%";
  EXPECT_EQ(Kinds(sixteen, &ok).size(), 16u);
  EXPECT_TRUE(ok);
  dsSTRING seventeen = dsSTRING(sixteen) + "%d";
  Kinds(seventeen.CStr(), &ok, &message);
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, dsSTRING("Format string [") + seventeen + "] has too many arguments");
}

TEST(DsFormatCheck, ComparesProvidedKinds) {
  dsSTRING fmt("%d %s");
  dsFORMAT_ARG_KINDS required, provided;
  dsSTRING message;
  ASSERT_TRUE(dsCheckFormatString(fmt, required, message));
  provided.kinds[0] = dsFORMAT_ARG_INT;
  provided.kinds[1] = dsFORMAT_ARG_INT;
  provided.count = 2;
  EXPECT_FALSE(dsCheckFormatArgs(fmt, required, provided, message));
  EXPECT_EQ(message, "Argument type mismatch: expected = 'char*', got = 'int' (argument 2 of format string '%d %s')");
  provided.kinds[1] = dsFORMAT_ARG_STRING;
  EXPECT_TRUE(dsCheckFormatArgs(fmt, required, provided, message));

  dsSTRING one("%d");
  dsFORMAT_ARG_KINDS req1, none;
  ASSERT_TRUE(dsCheckFormatString(one, req1, message));
  EXPECT_FALSE(dsCheckFormatArgs(one, req1, none, message));
  EXPECT_EQ(message, "Wrong count provided for format string [%d]: required 1, got 0");
  EXPECT_STREQ(dsFormatArgKindName(42), "undefined");
  EXPECT_STREQ(dsFormatArgKindName(3), "int64");
}

}  // namespace
