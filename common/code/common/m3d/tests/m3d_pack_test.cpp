#include "common/m3d/m3d_pack.h"

#include <cstring>

#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
}  // namespace

TEST(M3dPack, NormalFormats) {
  EXPECT_EQ(m3dPackNormal11_11_10({0, 0, 0}), 0x40100200u);
  m3dV n;
  m3dUnpackNormal11_11_10(0x40100200u, n);
  EXPECT_VEC_NEAR(n, (m3dV{0.0009775f, 0.0009775f, 0.0019569f}), 1e-6f);
  uint32_t w = m3dPackNormal10_10_10({-1, -1, -1});
  EXPECT_EQ(w & 0x3FF, 0x201u);
  EXPECT_EQ(w >> 30, 0u);
  m3dUnpackNormal10_10_10(w, n);
  EXPECT_NEAR(n.x, -0.998043f, 1e-5f);
  uint8_t b[4];
  m3dPackNormalU8({1, 0, -1}, b);
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(b[1], 127);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 128);
  EXPECT_EQ(m3dPackNormalFloat({1, 1, 1}), 16777215.0f);
  m3dUnpackNormalFloat(m3dPackNormalFloat({0.5f, -0.5f, 0}), n);
  EXPECT_VEC_NEAR(n, (m3dV{0.5f, -0.5f, 0}), 0.01f);

  int16_t up = m3dPackNormalGrid16({0, 1, 0}), down = m3dPackNormalGrid16({0, -1, 0});
  EXPECT_GT(up, 0);
  EXPECT_EQ(down, -up);
  for (m3dV d : {m3dV{0.6f, 0.8f, 0}, m3dV{-0.48f, -0.6f, 0.64f}, m3dV{0, 0.6f, -0.8f}}) {
    m3dUnpackNormalGrid16(m3dPackNormalGrid16(d), n);
    EXPECT_VEC_NEAR(n, d, 0.03f);
  }
  for (int k = -32768; k <= 32767; k += 97) {
    m3dUnpackNormalGrid16(static_cast<int16_t>(k), n);
    EXPECT_LE(std::fabs(n.y), 1.0f);
  }
}

TEST(M3dPack, FourComponentsClampTheirCodes) {
  const float in[4] = {0.5f, -1, 2, -7};
  int16_t s[4];
  m3dPackSnorm16x4(in, s);
  EXPECT_EQ(s[0], 16383);
  EXPECT_EQ(s[1], -32767);
  EXPECT_EQ(s[2], 32767);   // beyond 1: clamped, not wrapped
  EXPECT_EQ(s[3], -32768);
  float back[4];
  m3dUnpackSnorm16x4(s, back);
  EXPECT_NEAR(back[0], 0.5f, 1e-4f);
  uint8_t u[4];
  m3dPackUnorm8x4(in, u);
  EXPECT_EQ(u[0], 191);
  EXPECT_EQ(u[1], 0);
  EXPECT_EQ(u[2], 255);
  m3dUnpackUnorm8x4(u, back);
  EXPECT_NEAR(back[0], 0.498f, 1e-3f);
}

TEST(M3dPack, Colours) {
  EXPECT_EQ(m3dRgb888To565(0xFFFFFF), 0xFFFF);
  EXPECT_EQ(m3dRgb565To888(0xFFFF), 0xF8FCF8u);
  EXPECT_EQ(m3dRgb888To332(0xFFFFFF), 0xFF);
  EXPECT_EQ(m3dRgb332To888(0xFF), 0xE0E0C0u);
  EXPECT_EQ(m3dRgb888To565(0xFF0000), 0xF800);
  const float c[3] = {1, 0.5f, 0.25f};
  uint32_t e = m3dPackRgb9E5(c);
  EXPECT_EQ(e >> 27, 15u);
  EXPECT_EQ(e & 0x1FF, 510u);
  EXPECT_EQ((e >> 9) & 0x1FF, 255u);
  EXPECT_EQ((e >> 18) & 0x1FF, 127u);
  const float black[3] = {0, 0, 0};
  EXPECT_EQ(m3dPackRgb9E5(black), 0u);
  float out[4];
  m3dUnpackRgb9E5(e, out);
  EXPECT_NEAR(out[0], 510.0f / 512.0f, 1e-6f);
  EXPECT_EQ(out[3], 1.0f);
  const float huge[3] = {1e6f, 0, 0};
  EXPECT_EQ(m3dPackRgb9E5(huge) >> 27, 31u);
}

TEST(M3dPack, HalfFloats) {
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(65520.0f)), 0x7BFF);
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(65536.0f)), 0x7C00);
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(1e-8f)), 0);
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(-1e-8f)), 0);
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(-2.0f)), 0xC000);
  EXPECT_EQ(m3dFloatToHalfTrunc(Bits(NAN)) & 0x7C00, 0x7C00);
  EXPECT_NE(m3dFloatToHalfTrunc(Bits(NAN)) & 0x3FF, 0);
  EXPECT_EQ(m3dHalfToFloatIeee(0x7E00), 0x7FC00000u);
  EXPECT_EQ(m3dHalfToFloatIeee(0x3C00), Bits(1.0f));
  EXPECT_EQ(m3dHalfToFloatIeee(0x0001), Bits(5.9604645e-08f));  // smallest denormal
  EXPECT_EQ(m3dHalfToFloatIeee(0x8000), 0x80000000u);
  EXPECT_EQ(m3dHalfToFloatIeee(0xFC00), 0xFF800000u);

  const float four[4] = {1, -2, 0.5f, 3};
  float back[4];
  uint64_t h4 = m3dPackHalf4(four);
  EXPECT_EQ(h4 & 0xFFFF, 0x4200u);  // the fourth component in the low half
  m3dUnpackHalf4(h4, back);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], four[i]);
  uint64_t h3 = m3dPackHalf3(four);
  EXPECT_EQ(h3 & 0xFFFF, 0u);
  m3dUnpackHalf3(h3, back);
  EXPECT_EQ(back[2], 0.5f);
  EXPECT_EQ(m3dRoundHalfDown(2.5f), 2);
  EXPECT_EQ(m3dRoundHalfDown(2.6f), 3);
  EXPECT_EQ(m3dRoundHalfDown(-2.5f), -3);
}
