// Normal, colour and half-float packings.
#include "common/m3d/m3d_pack.h"

#include <cmath>
#include <cstring>

#include "common/m3d/m3d_half.h"

namespace {

// Truncation into a field of [lo, hi]: values beyond it (or not a number)
// saturate rather than overflow the conversion.
int32_t Field(float v, int32_t lo, int32_t hi) {
  if (!(v == v)) return lo < 0 && hi > 0 ? 0 : lo;
  if (v >= static_cast<float>(hi)) return hi;
  if (v <= static_cast<float>(lo)) return lo;
  return static_cast<int32_t>(v);
}

float Frac(float f) {
  float ip;
  return std::modf(f, &ip);
}

}  // namespace

int32_t m3dRoundHalfDown(float x) {
  float r = std::floor(x);
  if (x - r > 0.5f) r += 1.0f;
  return Field(r, INT32_MIN, INT32_MAX);
}

// ---------------------------------------------------------------------------
// Normals
// ---------------------------------------------------------------------------

uint32_t m3dPackNormal11_11_10(const m3dV &v) {
  uint32_t x = static_cast<uint32_t>(Field(v.x * 511.5f + 512.0f, 0, 2047));
  uint32_t y = static_cast<uint32_t>(Field(v.y * 511.5f + 512.0f, 0, 2047));
  uint32_t z = static_cast<uint32_t>(Field(v.z * 255.5f + 256.0f, 0, 1023));
  return x | (y << 11) | (z << 22);
}

void m3dUnpackNormal11_11_10(uint32_t w, m3dV &out) {
  int32_t x = w & 0x7FF, y = (w >> 11) & 0x7FF, z = (w >> 22) & 0x3FF;
  out = m3dV{(2 * x - 1023) * 0.0009775171f, (2 * y - 1023) * 0.0009775171f, (2 * z - 511) * 0.0019569471f};
}

uint32_t m3dPackNormal10_10_10(const m3dV &v) {
  auto f = [](float c) { return static_cast<uint32_t>(Field(c * 511.0f, -512, 511)) & 0x3FF; };
  return f(v.x) | (f(v.y) << 10) | (f(v.z) << 20);
}

void m3dUnpackNormal10_10_10(uint32_t w, m3dV &out) {
  auto d = [](uint32_t c) { return (c & 0x1FF) * 0.0019569471f - ((c >> 9) & 1); };
  out = m3dV{d(w & 0x3FF), d((w >> 10) & 0x3FF), d((w >> 20) & 0x3FF)};
}

void m3dPackNormalU8(const m3dV &v, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(Field((v.x + 1.0f) * 127.5f, 0, 255));
  out[1] = static_cast<uint8_t>(Field((v.y + 1.0f) * 127.5f, 0, 255));
  out[2] = static_cast<uint8_t>(Field((v.z + 1.0f) * 127.5f, 0, 255));
  out[3] = 128;
}

void m3dUnpackNormalU8(const uint8_t in[3], m3dV &out) {
  out = m3dV{in[0] * 0.007843138f - 1.0f, in[1] * 0.007843138f - 1.0f, in[2] * 0.007843138f - 1.0f};
}

float m3dPackNormalFloat(const m3dV &v) {
  auto code = [](float c) {
    float t = c * 127.75f + 127.75f;
    if (!(std::fmin(t, 255.5f) > 0.0f)) t = 0.0f;
    if (t >= 255.5f) t = 255.5f;
    return std::floor(t);
  };
  return code(v.x) + 256.0f * code(v.y) + 65536.0f * code(v.z);
}

void m3dUnpackNormalFloat(float f, m3dV &out) {
  out = m3dV{Frac(f / 256.0f) * 2.0f - 1.0f, Frac(f / 65536.0f) * 2.0f - 1.0f, Frac(f / 16777216.0f) * 2.0f - 1.0f};
}

namespace {

m3dV GridDecode(int32_t n, bool twoStep) {
  float a = static_cast<float>(n < 0 ? -n : n);
  float X = Frac(a / 181.0f) * 2.0f * 1.0111731f - 1.0111731f;
  float zf = twoStep ? a / 181.0f / 181.0f : a * 3.0524097e-05f;
  float Z = Frac(zf) * 2.0f * 1.0055555f - 1.0055555f;
  float r = std::fmin(X * X + Z * Z, 1.0f);
  float Y = std::sqrt(std::fmax(1.0f - r, 0.0f));
  return m3dV{X, n < 0 ? -Y : Y, Z};
}

}  // namespace

int16_t m3dPackNormalGrid16(const m3dV &vin) {
  m3dV v = vin;
  float sq = m3dLengthSq(v);
  if (sq >= 1e-12f) v = v * (1.0f / std::sqrt(sq));
  int32_t i0 = m3dRoundHalfDown(v.x * 89.745f + 90.255f), j0 = m3dRoundHalfDown((v.z + 1.0f) * 90.0f);
  float best = 2000000.0f;
  int32_t bi = -1, bj = -1;
  for (int32_t i = i0 - 2; i <= i0 + 2; ++i) {
    if (i < 1 || i > 180) continue;
    for (int32_t j = j0 - 2; j <= j0 + 2; ++j) {
      if (j < 0 || j > 180) continue;
      int32_t n = j * 181 + i;
      if (v.y < 0.0f) n = -n;
      float err = std::fabs(1.0f - m3dDot(GridDecode(n, true), v));
      if (err < best) best = err, bi = i, bj = j;
    }
  }
  int32_t n = bj * 181 + bi;
  return static_cast<int16_t>(v.y < 0.0f ? -n : n);
}

void m3dUnpackNormalGrid16(int16_t index, m3dV &out) { out = GridDecode(index, false); }

// ---------------------------------------------------------------------------
// Four components
// ---------------------------------------------------------------------------

void m3dPackSnorm16x4(const float in[4], int16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(Field(in[i] * 32767.0f, -32768, 32767));
}

void m3dUnpackSnorm16x4(const int16_t in[4], float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = in[i] * 3.051851e-05f;
}

void m3dPackUnorm8x4(const float in[4], uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Field((in[i] + 1.0f) * 127.5f, 0, 255));
}

void m3dUnpackUnorm8x4(const uint8_t in[4], float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = in[i] * 2.0f * 0.003921569f - 1.0f;
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

uint16_t m3dRgb888To565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}

uint32_t m3dRgb565To888(uint16_t c) {
  return ((c >> 11) & 0x1Fu) << 19 | ((c >> 5) & 0x3Fu) << 10 | (c & 0x1Fu) << 3;
}

uint8_t m3dRgb888To332(uint32_t c) {
  return static_cast<uint8_t>(((c >> 21) & 0x7) << 5 | ((c >> 13) & 0x7) << 2 | ((c >> 6) & 0x3));
}

uint32_t m3dRgb332To888(uint8_t c) { return ((c >> 5) & 0x7u) << 21 | ((c >> 2) & 0x7u) << 13 | (c & 0x3u) << 6; }

uint32_t m3dPackRgb9E5(const float rgb[3]) {
  float m = std::fmax(std::fmax(rgb[1], rgb[0]), rgb[2]);
  int32_t E;
  if (!(m > 1.4012985e-45f)) {  // at or below 2^-149 (or not a number)
    E = -127;
  } else {
    int e;
    std::frexp(m, &e);  // 2^(e-1) <= m < 2^e
    E = m <= std::ldexp(1.0f + 1.1920929e-07f, e - 1) ? e - 1 : e;
    if (E < -126) E = -126;
  }
  int32_t s = E < -15 ? -15 : (E > 16 ? 16 : E);
  float ps = std::ldexp(1.0f + 1.1920929e-07f, s);
  uint32_t word = static_cast<uint32_t>(s + 15) << 27;
  for (int c = 0; c < 3; ++c) {
    float t = rgb[c] / ps;
    t = !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
    word |= (static_cast<uint32_t>(t * 511.0f) & 0x1FF) << (9 * c);
  }
  return word;
}

void m3dUnpackRgb9E5(uint32_t w, float out[4]) {
  float scale = std::ldexp(1.0f, static_cast<int>(w >> 27) - 15);
  for (int c = 0; c < 3; ++c) out[c] = ((w >> (9 * c)) & 0x1FF) * 0.001953125f * scale;
  out[3] = 1.0f;
}

// ---------------------------------------------------------------------------
// Half floats
// ---------------------------------------------------------------------------

uint64_t m3dPackHalf4(const float in[4]) {
  return static_cast<uint64_t>(m3dFloatToHalf(in[3])) | static_cast<uint64_t>(m3dFloatToHalf(in[0])) << 16 |
         static_cast<uint64_t>(m3dFloatToHalf(in[1])) << 32 | static_cast<uint64_t>(m3dFloatToHalf(in[2])) << 48;
}

void m3dUnpackHalf4(uint64_t w, float out[4]) {
  out[3] = m3dHalfToFloat(static_cast<uint32_t>(w & 0xFFFF));
  for (int i = 0; i < 3; ++i) out[i] = m3dHalfToFloat(static_cast<uint32_t>((w >> (16 * (i + 1))) & 0xFFFF));
}

uint64_t m3dPackHalf3(const float in[3]) {
  return static_cast<uint64_t>(m3dFloatToHalf(in[0])) << 16 | static_cast<uint64_t>(m3dFloatToHalf(in[1])) << 32 |
         static_cast<uint64_t>(m3dFloatToHalf(in[2])) << 48;
}

void m3dUnpackHalf3(uint64_t w, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m3dHalfToFloat(static_cast<uint32_t>((w >> (16 * (i + 1))) & 0xFFFF));
}

uint16_t m3dFloatToHalfTrunc(uint32_t bits) {
  uint32_t sign = (bits >> 16) & 0x8000u, fexp = (bits >> 23) & 0xFFu, mant = bits & 0x7FFFFFu;
  if (fexp == 255) {
    if (mant == 0) return static_cast<uint16_t>(0x7C00u | sign);
    uint32_t m = mant >> 13;
    return static_cast<uint16_t>(0x7C00u | sign | (m ? m : 1u));
  }
  int32_t e = static_cast<int32_t>(fexp) - 112;
  if (e <= 0) {
    if (e < -10) return 0;
    return static_cast<uint16_t>((((mant | 0x800000u) >> (1 - e)) >> 13) | sign);
  }
  if (e > 30) return static_cast<uint16_t>(0x7C00u | sign);
  return static_cast<uint16_t>(sign | static_cast<uint32_t>(e) << 10 | mant >> 13);
}

uint32_t m3dHalfToFloatIeee(uint16_t h) {
  uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16, exp = (h >> 10) & 0x1Fu, mant = h & 0x3FFu;
  if (exp == 0) {
    if (mant == 0) return sign;
    int32_t e = 1;
    while (!(mant & 0x400u)) {
      mant <<= 1;
      --e;
    }
    mant &= 0x3FFu;
    return sign | static_cast<uint32_t>(e + 112) << 23 | mant << 13;
  }
  if (exp == 31) return sign | 0x7F800000u | mant << 13;
  return sign | (exp + 112) << 23 | mant << 13;
}
