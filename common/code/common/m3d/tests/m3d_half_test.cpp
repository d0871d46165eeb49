// Half floats: exact round trips of every pattern, rounding, saturation and
// denormals.
#include "common/m3d/m3d_half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(M3dHalf, EveryPatternRoundTrips) {
  for (uint32_t h = 0; h < 0x10000; ++h) ASSERT_EQ(m3dFloatToHalf(m3dHalfToFloat(h)), h) << std::hex << h;
  // Only the low 16 bits are read.
  EXPECT_EQ(m3dHalfToFloat(0xABCD3C00u), 1.0f);
}

TEST(M3dHalf, KnownValuesRoundingAndSaturation) {
  struct Case {
    float f;
    uint16_t h;
  } cases[] = {
      {0.0f, 0x0000},      {-0.0f, 0x8000},           {1.0f, 0x3C00},   {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},  {0.5f, 0x3800},            {5.9604645e-8f, 0x0001},  // smallest denormal
      {2.9802322e-8f, 0},  // exactly half of it: ties to even (zero)
      {4.4703484e-8f, 0x0001},  // 0.75 of it rounds up
      {1.0f + 1.0f / 2048, 0x3C00},  // tie between 0x3C00 and 0x3C01: even
      {1.0f + 3.0f / 2048, 0x3C02},  // tie between 0x3C01 and 0x3C02: even
      {1e10f, 0x7FFF},     {-1e10f, 0xFFFF},          {INFINITY, 0x7FFF}, {-INFINITY, 0xFFFF},
      {1e-30f, 0x0000},
  };
  for (const Case &c : cases) EXPECT_EQ(m3dFloatToHalf(c.f), c.h) << c.f;
  EXPECT_EQ(m3dFloatToHalf(NAN) & 0x7FFF, 0x7FFF);
  // Exponent 31 is an ordinary exponent here.
  EXPECT_EQ(m3dHalfToFloat(0x7C00), 65536.0f);
  EXPECT_EQ(m3dHalfToFloat(0x7FFF), 131008.0f);
  EXPECT_EQ(m3dHalfToFloat(0x0200), std::ldexp(1.0f, -15));
}
