// Float <-> half-float bit patterns with round-half-to-even and saturation.
#include "common/m3d/m3d_half.h"

#include <cstring>

uint16_t m3dFloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t mag = bits & 0x7FFFFFFFu;
  if (mag > 0x47FFEFFFu) return sign | 0x7FFFu;  // saturate, infinity and NaN included

  if (mag < 0x38800000u) {  // below the smallest normal half: a denormal or zero
    const uint32_t e = mag >> 23;
    if (e < 102) return sign;
    const uint32_t m = (mag & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = 126 - e;  // 14 .. 24
    uint32_t h = m >> shift;
    const uint32_t rem = m & ((1u << shift) - 1);
    const uint32_t half = 1u << (shift - 1);
    if (rem > half || (rem == half && (h & 1u))) ++h;
    return static_cast<uint16_t>(sign | h);
  }

  uint32_t h = (((mag >> 23) - 112) << 10) | ((mag >> 13) & 0x3FFu);
  const uint32_t rem = mag & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) ++h;  // a carry moves into the exponent
  return static_cast<uint16_t>(sign | h);
}

float m3dHalfToFloat(uint32_t bits) {
  const uint32_t sign = (bits & 0x8000u) << 16;
  uint32_t exp = (bits >> 10) & 0x1Fu;
  uint32_t mant = bits & 0x3FFu;
  uint32_t out;
  if (exp == 0) {
    if (mant == 0) {
      out = sign;
    } else {
      // Normalise the denormal: shift until the implicit bit appears.
      int32_t e = 113;
      while ((mant & 0x400u) == 0) {
        mant <<= 1;
        --e;
      }
      out = sign | (static_cast<uint32_t>(e) << 23) | ((mant & 0x3FFu) << 13);
    }
  } else {
    out = sign | ((exp + 112) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &out, sizeof f);
  return f;
}
