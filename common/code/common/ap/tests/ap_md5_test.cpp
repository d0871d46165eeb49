// MD5: RFC 1321 vectors, the transform's calling form and piecewise feeding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/sysinfo/ap_md5.h"

static std::string Hex(const std::string &text) {
  char out[33];
  apMd5HexDigest(text.data(), text.size(), out);
  return out;
}

TEST(Md5, Rfc1321Suite) {
  struct {
    const char *text, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) EXPECT_EQ(Hex(c.text), c.digest) << c.text;
}

TEST(Md5, TransformConsumesWholeBlocksFromUnalignedData) {
  uint8_t storage[129];
  for (int i = 0; i < 129; ++i) storage[i] = uint8_t(i * 7);
  apMD5_CTX one, two;
  apMd5Init(&one);
  apMd5Init(&two);
  const uint8_t *data = storage + 1;
  EXPECT_EQ(apMd5Transform(&one, data, 128), data + 128);
  apMd5Transform(&two, data, 64);
  apMd5Transform(&two, data + 64, 64);
  EXPECT_EQ(one.a, two.a);
  EXPECT_EQ(one.b, two.b);
  EXPECT_EQ(one.c, two.c);
  EXPECT_EQ(one.d, two.d);
  EXPECT_NE(one.a, 0x67452301u);
}

TEST(Md5, PiecesOfAnySizeGiveTheWholeDigest) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  uint8_t whole[16];
  apMD5_CTX ctx;
  apMd5Init(&ctx);
  apMd5Update(&ctx, text.data(), text.size());
  apMd5Final(whole, &ctx);
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
    apMd5Init(&ctx);
    for (size_t at = 0; at < text.size(); at += step) apMd5Update(&ctx, text.data() + at, std::min(step, text.size() - at));
    uint8_t pieces[16];
    apMd5Final(pieces, &ctx);
    EXPECT_EQ(0, std::memcmp(whole, pieces, 16)) << step;
    const apMD5_CTX zero = {};
    EXPECT_EQ(0, std::memcmp(&ctx, &zero, sizeof ctx));
  }
}
