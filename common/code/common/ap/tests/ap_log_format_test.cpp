// The typed formatter and the registration-time format check.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_format.h"

namespace {

template <class... A>
std::string Fmt(const char *fmt, const A &...a) {
  apLOG_ARG args[sizeof...(A) + 1] = {apLogMakeArg(a)...};
  std::string out;
  apLogFormatArgs(out, fmt, args, static_cast<int>(sizeof...(A)));
  return out;
}

TEST(LogFormat, EachConversionReadsItsStoredWidth) {
  const int64_t big = 0x123456789LL;
  const long l = -5000000000L;  // 64-bit here
  EXPECT_EQ(Fmt("%d|%5d|%-3d|%x", 42, 7, 1, 255), "42|    7|1  |ff");
  // MSVC and Linux length forms all read the stored 64-bit value whole.
  EXPECT_EQ(Fmt("%I64d %lld %ld %Iu %llX", big, big, l, static_cast<size_t>(7), big),
            "4886718345 4886718345 -5000000000 7 123456789");
  // A length prefix on a 32-bit value cannot make it read 8 bytes.
  EXPECT_EQ(Fmt("%lld %I64u", 12, 13u), "12 13");
  EXPECT_EQ(Fmt("%5.2f %e %g", 3.14159, 1.5f, 0.25), " 3.14 1.500000e+00 0.25");
  EXPECT_EQ(Fmt("%c%c %s %s", 'o', 'k', "text", static_cast<const char *>(nullptr)), "ok text (null)");
  EXPECT_EQ(Fmt("100%% of %d", 3), "100% of 3");
  EXPECT_EQ(Fmt("%d", true), "1");
}

TEST(LogFormat, MismatchesAndMissingArgumentsNeverReadGarbage) {
  // Only unchecked formats (the early queue) can get here.
  EXPECT_EQ(Fmt("%s and %f", 12, "x"), "12 and x");
  EXPECT_EQ(Fmt("%d %d %s", 1), "1 %d %s");
  EXPECT_EQ(Fmt("end %", 1), "end %");
  EXPECT_EQ(Fmt("%y %d", 2), "%y 2");
}

TEST(LogFormat, LongOutputIsCutAtTheLimit) {
  std::string big(apLOG_MAX_TEXT + 100, 'a');
  std::string out = Fmt("%s%s", big.c_str(), "tail");
  EXPECT_EQ(out.size(), apLOG_MAX_TEXT);
}

TEST(LogFormat, CheckAcceptsAndRefusesWithTheCheckerTexts) {
  struct Case {
    const char *fmt;
    std::vector<int32_t> types;
    const char *error;  // null: accepted
  } cases[] = {
      {"no conversions", {}, nullptr},
      {"100%% done", {}, nullptr},
      {"%d items in %s", {apLOG_ARG_INT, apLOG_ARG_STRING}, nullptr},
      {"%d %c %f", {apLOG_ARG_BOOL, apLOG_ARG_CHAR, apLOG_ARG_DOUBLE}, nullptr},
      {"%5.2f %p", {apLOG_ARG_FLOAT, apLOG_ARG_POINTER}, nullptr},
      {"%lld %I64d %Iu %ld %zu", {3, 3, 3, 3, 3}, nullptr},
      {"%s", {apLOG_ARG_INT}, "Argument type mismatch: expected = 'char*', got = 'int' (argument 1 of format string '%s')"},
      {"%d", {}, "Wrong count provided for format string [%d]: required 1, got 0"},
      {"%y", {apLOG_ARG_INT}, "Undefined symbol 'y' after '%', while parsing format string '%y'"},
      {"%*d", {apLOG_ARG_INT}, "Undefined symbol '*' after '%', while parsing format string '%*d'"},
      {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", std::vector<int32_t>(17, apLOG_ARG_INT),
       "Format string [%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d] has too many arguments"},
  };
  for (const Case &c : cases) {
    std::string err;
    bool ok = apLogCheckFormat(c.fmt, c.types.data(), static_cast<int>(c.types.size()), err);
    if (c.error) {
      EXPECT_FALSE(ok) << c.fmt;
      EXPECT_EQ(err, c.error);
    } else {
      EXPECT_TRUE(ok) << c.fmt << ": " << err;
    }
  }
}

}  // namespace
