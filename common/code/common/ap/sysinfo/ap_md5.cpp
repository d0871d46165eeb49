// MD5 block transform, update and final steps.
#include "common/ap/sysinfo/ap_md5.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLe(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLe(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

constexpr uint32_t kMask29 = (1u << 29) - 1;

}  // namespace

void apMd5Init(apMD5_CTX *ctx) {
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->a = 0x67452301u;
  ctx->b = 0xefcdab89u;
  ctx->c = 0x98badcfeu;
  ctx->d = 0x10325476u;
}

// Round steps. The message words are read into the scratch block as they are
// first used (round 1 uses them in order), so unaligned input is fine.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, w, k, s) \
  (a) += f((b), (c), (d)) + (w) + (k);   \
  (a) = Rotl((a), (s)) + (b)

const uint8_t *apMd5Transform(apMD5_CTX *ctx, const void *data, size_t byteCount) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;
  uint32_t *x = ctx->block;
  for (size_t blocks = byteCount / 64; blocks > 0; --blocks, p += 64) {
    const uint32_t sa = a, sb = b, sc = c, sd = d;
#define W(i) (x[i] = LoadLe(p + 4 * (i)))
    MD5_STEP(MD5_F, a, b, c, d, W(0), 0xd76aa478u, 7);
    MD5_STEP(MD5_F, d, a, b, c, W(1), 0xe8c7b756u, 12);
    MD5_STEP(MD5_F, c, d, a, b, W(2), 0x242070dbu, 17);
    MD5_STEP(MD5_F, b, c, d, a, W(3), 0xc1bdceeeu, 22);
    MD5_STEP(MD5_F, a, b, c, d, W(4), 0xf57c0fafu, 7);
    MD5_STEP(MD5_F, d, a, b, c, W(5), 0x4787c62au, 12);
    MD5_STEP(MD5_F, c, d, a, b, W(6), 0xa8304613u, 17);
    MD5_STEP(MD5_F, b, c, d, a, W(7), 0xfd469501u, 22);
    MD5_STEP(MD5_F, a, b, c, d, W(8), 0x698098d8u, 7);
    MD5_STEP(MD5_F, d, a, b, c, W(9), 0x8b44f7afu, 12);
    MD5_STEP(MD5_F, c, d, a, b, W(10), 0xffff5bb1u, 17);
    MD5_STEP(MD5_F, b, c, d, a, W(11), 0x895cd7beu, 22);
    MD5_STEP(MD5_F, a, b, c, d, W(12), 0x6b901122u, 7);
    MD5_STEP(MD5_F, d, a, b, c, W(13), 0xfd987193u, 12);
    MD5_STEP(MD5_F, c, d, a, b, W(14), 0xa679438eu, 17);
    MD5_STEP(MD5_F, b, c, d, a, W(15), 0x49b40821u, 22);
#undef W
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aau, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105du, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8u, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14edu, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8au, 20);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47du, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21);

    a += sa;
    b += sb;
    c += sc;
    d += sd;
  }
  ctx->a = a;
  ctx->b = b;
  ctx->c = c;
  ctx->d = d;
  return p;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

void apMd5Update(apMD5_CTX *ctx, const void *data, size_t length) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  const uint32_t old = ctx->lo;
  // lo holds 29 bits; whatever does not fit carries into hi, so that hi
  // stays the high word of the bit length (bytes >> 29).
  const uint64_t sum = uint64_t(old) + (length & kMask29);
  ctx->lo = uint32_t(sum & kMask29);
  ctx->hi += uint32_t(sum >> 29) + uint32_t(uint64_t(length) >> 29);
  size_t used = old & 63;
  if (used) {
    const size_t room = 64 - used;
    if (length < room) {
      std::memcpy(ctx->buffer + used, p, length);
      return;
    }
    std::memcpy(ctx->buffer + used, p, room);
    p += room;
    length -= room;
    apMd5Transform(ctx, ctx->buffer, 64);
  }
  if (length >= 64) {
    p = apMd5Transform(ctx, p, length & ~size_t(63));
    length &= 63;
  }
  std::memcpy(ctx->buffer, p, length);
}

void apMd5Final(uint8_t digest[16], apMD5_CTX *ctx) {
  size_t used = ctx->lo & 63;
  ctx->buffer[used++] = 0x80;
  if (used > 56) {
    std::memset(ctx->buffer + used, 0, 64 - used);
    apMd5Transform(ctx, ctx->buffer, 64);
    used = 0;
  }
  std::memset(ctx->buffer + used, 0, 56 - used);
  StoreLe(ctx->buffer + 56, ctx->lo << 3);
  StoreLe(ctx->buffer + 60, ctx->hi);
  apMd5Transform(ctx, ctx->buffer, 64);
  StoreLe(digest, ctx->a);
  StoreLe(digest + 4, ctx->b);
  StoreLe(digest + 8, ctx->c);
  StoreLe(digest + 12, ctx->d);
  std::memset(ctx, 0, sizeof(*ctx));
}

void apMd5HexDigest(const void *data, size_t length, char out[33]) {
  static const char kHex[] = "0123456789abcdef";
  apMD5_CTX ctx;
  apMd5Init(&ctx);
  apMd5Update(&ctx, data, length);
  uint8_t digest[16];
  apMd5Final(digest, &ctx);
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = 0;
}
