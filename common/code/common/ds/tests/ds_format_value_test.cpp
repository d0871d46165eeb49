// Value text forms and text utilities: unit thresholds, hex widths, escaping
// round trips, column fitting, prefixes, four-character codes, placeholders
// and interval halving.
#include "common/ds/ds_format_value.h"
#include "common/ds/ds_text_util.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_wstring.h"

void PrintTo(const dsSTRING &s, std::ostream *os);

namespace {

TEST(DsFormatValue, UnitsAtTheirThresholds) {
  struct {
    uint32_t bytes;
    const char *text;
  } bytes[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 Kb"}, {1048576, "1024.0 Kb"}, {1048674, "1.0 Mb"}};
  for (const auto &c : bytes) EXPECT_EQ(dsFormatBytes(c.bytes), c.text) << c.bytes;
  struct {
    long double bytes;
    const char *text;
  } sizes[] = {
      {0, "0.000000 bytes"},
      {-1, "-1.000000 bytes"},
      {1023, "1023.000000 bytes"},
      {1024, "1.000000 Kb"},
      {1536, "1.500000 Kb"},
      {1048575, "1023.999023 Kb"},
      {1048576, "1.000000 Mb"},
      {1073741824.0L, "1.000000 Gb"},
      {1099511627775.0L, "1024.000000 Gb"},  // just below a terabyte, rounded by the six decimals
      {1099511627776.0L, "1.000000 Tb"},
      {1125899906842624.0L, "1024.000000 Tb"},  // 2^50: no unit above Tb
      {1152921504606846976.0L, "1048576.000000 Tb"},
  };
  for (const auto &c : sizes) EXPECT_EQ(dsFormatByteSize(c.bytes), c.text) << double(c.bytes);
  EXPECT_EQ(dsFormatBitRate(124), "992 bps");
  EXPECT_EQ(dsFormatBitRate(125), "1.0 kbps");
  EXPECT_EQ(dsFormatBitRate(125000), "1.0 Mbps");
}

TEST(DsFormatValue, HexAndFixedPointNumbers) {
  EXPECT_EQ(dsToStringHexSplit(0xABCDEF).Length(), 10);
  EXPECT_EQ(dsToStringHexSplit(uint64_t(1) << 32), "0x0000000100000000");
  EXPECT_EQ(dsToStringHexSplit(0x1234567800000009ull), "0x1234567800000009");
  EXPECT_EQ(dsToStringHex64(255), "0x00000000000000ff");
  EXPECT_EQ(dsToStringHexLong(0x123456789ull), "0x123456789");
  EXPECT_EQ(dsToStringHex32(10), "0x0000000a");
  EXPECT_EQ(dsToStringFloat(0.5), "0.500000");
}

TEST(DsFormatValue, DumpsAndEscapes) {
  EXPECT_EQ(dsHexDumpBytes(dsSTRING_REF("\x0a\xff", 2)), "0xa 0xff ");
  EXPECT_EQ(dsHexDumpBytes(""), "");
  EXPECT_EQ(dsHexDumpWide(u"\u1234A"), "0x1234 0x41 ");
  EXPECT_EQ(dsEscapeText("a\tb\"c\xE9"), "a\\tb\\\"c\xE9");
  const char *texts[] = {"", "plain", "tab\there", "\\", "end\\", "\"quoted\"\r\n", "\\x mixed \\\\ \t"};
  for (const char *t : texts) EXPECT_EQ(dsUnescapeText(dsEscapeText(t)), t) << t;
  EXPECT_EQ(dsUnescapeText("\\q\\"), "\\q\\");  // unknown escapes and a trailing backslash stay
}

int32_t Truncate(char *buffer, size_t n, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = dsSnprintfTruncate(buffer, n, format, args);
  va_end(args);
  return r;
}

TEST(DsFormatValue, SnprintfTruncateCuts) {
  char buffer[8];
  EXPECT_EQ(Truncate(buffer, sizeof buffer, "%s", "0123456789"), -1);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(Truncate(buffer, sizeof buffer, "%d", 42), 2);
  EXPECT_EQ(Truncate(buffer, 0, "%d", 42), -1);
}

TEST(DsTextUtil, PaddingAndCutting) {
  EXPECT_EQ(dsPadRight("abcde", 8, false), "abcde   ");
  EXPECT_EQ(dsPadLeft("abcde", 8, false), "   abcde");
  EXPECT_EQ(dsPadRight("abcde", 4, true), "ab..");
  EXPECT_EQ(dsPadLeft("abcde", 4, true), "ab..");
  EXPECT_EQ(dsPadRight("abcde", 4, false), "abcde");
  EXPECT_EQ(dsPadRight("abcde", 5, true), "abc..");
  EXPECT_EQ(dsPadRight("ab", 1, true), "ab");
  EXPECT_EQ(dsPadRight("abcde", 1, true), ".");
}

TEST(DsTextUtil, CommonPrefixConsumesTheList) {
  dsSTRING a[] = {"abcd", "abx", "xy"};
  dsSTRING_LIST_REF list{a, 3};
  EXPECT_EQ(dsCommonPrefix(list), "");
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.count, 0);
  dsSTRING b[] = {"abcd", "ab"};
  dsSTRING_LIST_REF l2{b, 2};
  EXPECT_EQ(dsCommonPrefix(l2), "ab");
  dsSTRING_LIST_REF l3{b, 1};
  EXPECT_EQ(dsCommonPrefix(l3), "abcd");
  dsSTRING_LIST_REF none{nullptr, 0};
  EXPECT_EQ(dsCommonPrefix(none), "");
}

TEST(DsTextUtil, FourCharacterCodes) {
  int32_t riff = dsFourCC("RIFF");
  EXPECT_EQ(uint32_t(riff), (uint32_t('R') << 24) | (uint32_t('I') << 16) | (uint32_t('F') << 8) | 'F');
  EXPECT_EQ(dsFourCCText(riff), "RIFF");
  EXPECT_EQ(dsFourCCText(0x00414243), "");
  EXPECT_EQ(dsFourCC("ab"), 0x6162);
}

TEST(DsTextUtil, PositionalPlaceholders) {
  dsSTRING fmt("%2 %1-%1 %");
  dsSTR_ARG_SCAN scan = dsStrArgScan(fmt);
  EXPECT_EQ(scan.lowest, 1);
  EXPECT_EQ(scan.occurrences, 2);
  EXPECT_EQ(scan.characters, 4);
  EXPECT_EQ(dsStrArg(fmt, scan, 3, "x", '0'), "%2 00x-00x %");
  EXPECT_EQ(dsStrArg(fmt, scan, -3, "x", '.'), "%2 x..-x.. %");
  EXPECT_EQ(dsStrArg(fmt, scan, 1, "long", ' '), "%2 long-long %");
  dsSTR_ARG_SCAN none = dsStrArgScan("100% sure, %x");
  EXPECT_EQ(none.lowest, 2147483647);
  EXPECT_EQ(none.occurrences, 0);
  dsSTR_ARG_SCAN two = dsStrArgScan("%12 and %12");
  EXPECT_EQ(two.lowest, 12);
  EXPECT_EQ(two.characters, 6);
  EXPECT_EQ(dsStrArg("", scan, 3, "x", ' '), "");
}

TEST(DsTextUtil, HalverFindsBoundary) {
  dsHALVER h;
  h.Init(0, 10);
  while (!h.IsDone()) h.Step(false);
  EXPECT_EQ(h.lo, 9);
  EXPECT_EQ(h.hi, 10);
  h.Step(false);  // the last open question settles the two-element range
  EXPECT_EQ(h.lo, 10);
  EXPECT_EQ(h.hi, 10);
  // Boundary search: the first value >= 37 in [0, 100).
  h.Init(0, 100);
  int guard = 0;
  while (!h.IsDone() && guard++ < 20) h.Step(h.mid >= 37);
  EXPECT_TRUE(h.lo == 37 || h.hi == 37);
}

}  // namespace
