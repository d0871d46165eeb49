// Range mapping, normal transforms, rounding and quaternion inverse, with the
// worked cases that pin their conventions down.
#include "common/m3d/m3d_bit_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(M3dBitHelpers, Rerange) {
  struct CASE {
    float outFrom, outTo, inFrom, inTo, value, expected;
  } cases[] = {
      {0, 10, 0, 4, 1, 2.5f},     {0, 10, 0, 4, -1, 0},    {0, 10, 0, 4, 9, 10},
      {0, 10, 5, 1, 2, 7.5f},     {0, 10, 5, 1, 0, 10},    {0, 10, 5, 1, 6, 0},
      {3, 8, 2, 2, 2, 3},         {3, 8, 2, 2, 1, 3},      {3, 8, 2, 2, 2.5f, 8},
      {-1, 1, 0, 1, std::numeric_limits<float>::quiet_NaN(), -1},
  };
  for (const CASE &c : cases)
    EXPECT_FLOAT_EQ(m3dRerange(c.outFrom, c.outTo, c.inFrom, c.inTo, c.value), c.expected)
        << c.inFrom << ".." << c.inTo << " value " << c.value;
}

TEST(M3dBitHelpers, NormalizeFallsBackToUp) {
  m3dV zero{0, 0, 0};
  EXPECT_LT(m3dNormalize(zero), 1e-12f);
  EXPECT_EQ(zero, (m3dV{0, 1, 0}));
  m3dV v{3, 0, 4};
  EXPECT_FLOAT_EQ(m3dNormalize(v), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST(M3dBitHelpers, TransformNormalIgnoresTranslationAndFourthColumn) {
  m3dMATRIX m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = float(r * 4 + c + 1);
  const m3dV in{1, 2, 3};
  m3dV out{};
  m3dTransformNormal(m, in, out);
  // x * row0 + y * row1 + z * row2 over the first three columns.
  EXPECT_EQ(out, (m3dV{1 + 10 + 27, 2 + 12 + 30, 3 + 14 + 33}));
  m3dV same = in;
  m3dTransformNormalInPlace(m, same);
  EXPECT_EQ(same, out);
  m3dTransformNormal(m, same, same);  // aliasing input and output is safe
  EXPECT_EQ(same, m.TransformDir(out));
}

TEST(M3dBitHelpers, RoundSendsHalvesDown) {
  struct CASE {
    float f;
    int32_t expected;
  } cases[] = {{2.5f, 2}, {-2.5f, -3}, {2.6f, 3}, {-2.4f, -2}, {0.5f, 0}, {-0.5f, -1}, {7.0f, 7},
               {3e9f, INT32_MIN}, {-3e9f, INT32_MIN}, {-2147483648.0f, INT32_MIN},
               {std::numeric_limits<float>::quiet_NaN(), INT32_MIN}};
  for (const CASE &c : cases) EXPECT_EQ(m3dRound(c.f), c.expected) << c.f;
}

TEST(M3dBitHelpers, QuatInverse) {
  m3dQUAT out{};
  m3dQuatInverse(m3dQUAT{2, 0, 0, 2}, out);
  EXPECT_NEAR(out.w, 0.7071068f, 1e-6f);
  EXPECT_NEAR(out.z, -0.7071068f, 1e-6f);
  EXPECT_TRUE(std::signbit(out.x) && std::signbit(out.y));
  m3dQuatInverse(m3dQUAT{0, 0, 0, 0}, out);
  EXPECT_EQ(out.w, 0.0f);
  EXPECT_FALSE(std::signbit(out.w));
  EXPECT_TRUE(std::signbit(out.x) && std::signbit(out.y) && std::signbit(out.z));
}

}  // namespace
