// Base64: known encodings, lenient decoding that stops at padding or foreign
// characters, and round trips of every length around the group size.
#include "common/ds/ds_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const dsARRAY<uint8_t> &a) { return std::string(a.begin(), a.end()); }

TEST(DsBase64, KnownForms) {
  struct {
    const char *plain, *encoded;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto &c : cases) {
    EXPECT_EQ(dsBase64Encode(c.plain, int32_t(strlen(c.plain))), c.encoded) << c.plain;
    EXPECT_EQ(Bytes(dsBase64Decode(c.encoded)), c.plain) << c.encoded;
  }
}

TEST(DsBase64, LenientDecoding) {
  EXPECT_EQ(Bytes(dsBase64Decode("YQ")), "a");
  EXPECT_EQ(Bytes(dsBase64Decode("YWJj\nZGVm")), "abc");  // stops at the line break
  EXPECT_EQ(Bytes(dsBase64Decode("=YWJj")), "");
  EXPECT_EQ(Bytes(dsBase64Decode("YWJjZ")), "abc");  // a single leftover character gives nothing
  EXPECT_EQ(Bytes(dsBase64Decode(dsSTRING_REF("YWJjZGVm", 4))), "abc");
  EXPECT_EQ(dsBase64Decode("").Length(), 0);
}

TEST(DsBase64, RoundTripsEveryTailLength) {
  std::string data;
  for (int n = 0; n < 70; ++n) {
    dsSTRING enc = dsBase64Encode(data.data(), int32_t(data.size()));
    EXPECT_EQ(enc.Length(), int32_t((data.size() + 2) / 3 * 4));
    EXPECT_EQ(Bytes(dsBase64Decode(enc)), data) << n;
    data.push_back(char(n * 37 + 11));
  }
}

}  // namespace
