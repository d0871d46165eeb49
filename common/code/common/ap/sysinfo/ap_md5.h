// MD5 digests (RFC 1321): the context, the block transform and the update and
// final steps built on it. The hardware database names its models by the
// digest text of their normalised names.
#pragma once

#include <cstddef>
#include <cstdint>

/*
  apMD5_CTX: one digest in progress. The byte count is kept as lo (29 bits)
  plus hi (the overflow of lo), so lo * 8 and hi are directly the low and high
  words of the message length in bits that the final block carries.
*/
struct apMD5_CTX {
  uint32_t lo;
  uint32_t hi;
  uint32_t a, b, c, d;
  uint8_t buffer[64];
  uint32_t block[16];
};

// Clears the counts and sets the RFC 1321 starting state.
void apMd5Init(apMD5_CTX *ctx);
// Transforms byteCount / 64 whole blocks (byteCount a non-zero multiple of
// 64; data need not be aligned) and returns the first byte after them.
const uint8_t *apMd5Transform(apMD5_CTX *ctx, const void *data, size_t byteCount);
// Adds bytes to the digest.
void apMd5Update(apMD5_CTX *ctx, const void *data, size_t length);
// Pads, writes the 16-byte digest and zero-fills the context.
void apMd5Final(uint8_t digest[16], apMD5_CTX *ctx);

// The digest of a byte block as 32 lower-case hexadecimal digits plus a NUL.
void apMd5HexDigest(const void *data, size_t length, char out[33]);
