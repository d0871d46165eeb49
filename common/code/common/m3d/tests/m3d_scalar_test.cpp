// Scalar helpers: wrapping, countdowns, solvers, powers of two, waves, steps
// and bilinear blending.
#include "common/m3d/m3d_scalar.h"

#include <gtest/gtest.h>

TEST(M3dScalar, AngleWrapping) {
  struct Case {
    float in, to360, to180;
  } cases[] = {
      {180, 180, -180}, {-180, 180, -180}, {540, 180, -180}, {-190, 170, 170}, {359, 359, -1},
      {-360, 360, 0},   {-10, 350, -10},   {370, 10, 10},    {360, 0, 0},      {0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(m3dAngleDegTo_0_360(c.in), c.to360, 1e-4f) << c.in;
    EXPECT_NEAR(m3dAngleDegTo_180_180(c.in), c.to180, 1e-4f) << c.in;
  }
  EXPECT_NEAR(m3dAngleRadTo_0_2PI(-0.5f), 6.2831855f - 0.5f, 1e-5f);
  EXPECT_NEAR(m3dAngleRadTo_PI_PI(3.1415927f), -3.1415927f, 1e-5f);
  EXPECT_NEAR(m3dAngleRadTo_PI_PI(7.0f), 7.0f - 6.2831855f, 1e-5f);
  // Too large for a 32-bit turn count: no overflow, still a finite result.
  EXPECT_TRUE(std::isfinite(m3dAngleDegTo_0_360(1e20f)));
}

TEST(M3dScalar, CountDown) {
  float t = 0.5f;
  EXPECT_TRUE(m3dCountDown(t, 0.5f));
  EXPECT_EQ(t, 0.0f);
  EXPECT_FALSE(m3dCountDown(t, 0.5f));
  t = 1.0f;
  EXPECT_FALSE(m3dCountDown(t, 0.25f));
  EXPECT_FLOAT_EQ(t, 0.75f);
}

TEST(M3dScalar, Quadratic) {
  struct Case {
    float a, b, c;
    int n;
    float r1, r2;
  } cases[] = {
      {1, -2, 1, 1, 1, 1}, {1, 0, -4, 2, -2, 2}, {-1, 0, 4, 2, 2, -2}, {0, 2, -4, 1, 2, 2}, {0, 0, 1, 0, 0, 0},
      {1, 0, 4, 0, 0, 0},
  };
  for (const Case &c : cases) {
    float r1 = 99, r2 = 99;
    ASSERT_EQ(m3dSolveQuadratic(c.a, c.b, c.c, r1, r2), c.n) << c.a << " " << c.b << " " << c.c;
    if (c.n == 0) {
      EXPECT_EQ(r1, 99);
      continue;
    }
    EXPECT_NEAR(r1, c.r1, 1e-5f);
    EXPECT_NEAR(r2, c.r2, 1e-5f);
  }
  float x = 7, y = 7;
  EXPECT_TRUE(m3dSolve2x2(2, 1, 1, 3, 5, 10, x, y));
  EXPECT_NEAR(x, 1, 1e-6f);
  EXPECT_NEAR(y, 3, 1e-6f);
  x = y = 7;
  EXPECT_FALSE(m3dSolve2x2(1, 2, 2, 4, 1, 1, x, y));
  EXPECT_EQ(x, 7);
}

TEST(M3dScalar, NextPow2) {
  const int32_t cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {0, 0}, {1 << 30, 1 << 30}};
  for (const auto &c : cases) EXPECT_EQ(dsNextPow2(c[0]), c[1]) << c[0];
  dsNextPow2(INT32_MIN);  // no signed overflow under the sanitizer
}

TEST(M3dScalar, TriangleWaveAndSteps) {
  const float want[] = {0, 1, 0, -1, 0};
  for (int t = 0; t <= 4; ++t) EXPECT_NEAR(m3dTriangleWave(4, float(t)), want[t], 1e-6f) << t;
  EXPECT_NEAR(m3dTriangleWave(4, 0.5f), 0.5f, 1e-6f);
  EXPECT_EQ(m3dTriangleWave(0, 0.3f), -1.0f);  // zero-width pieces give their lower value

  float out;
  EXPECT_TRUE(m3dStepTowards(1, 1.5f, 1, out));
  EXPECT_EQ(out, 1.5f);
  EXPECT_FALSE(m3dStepTowards(1, 5, 1, out));
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(m3dStepTowards(1, 0, -1, out));  // a negative step moves away
  EXPECT_EQ(out, 2);
  EXPECT_TRUE(m3dStepTowards(3, 0, 5, out));
  EXPECT_EQ(out, 0);
}

TEST(M3dScalar, Bilinear) {
  const m3dV2 p0{0, 0}, p1{2, 4};
  // A at (0,0), B at (0,4), C at (2,0), D at (2,4).
  EXPECT_NEAR(m3dBilinearInRect(p0, p1, {0, 0}, 1, 2, 3, 4), 1, 1e-6f);
  EXPECT_NEAR(m3dBilinearInRect(p0, p1, {0, 4}, 1, 2, 3, 4), 2, 1e-6f);
  EXPECT_NEAR(m3dBilinearInRect(p0, p1, {2, 0}, 1, 2, 3, 4), 3, 1e-6f);
  EXPECT_NEAR(m3dBilinearInRect(p0, p1, {1, 2}, 1, 2, 3, 4), 2.5f, 1e-6f);
  // Corners in swapped order give the same value.
  EXPECT_NEAR(m3dBilinearInRect(p1, p0, {0.5f, 3}, 4, 3, 2, 1), m3dBilinearInRect(p0, p1, {0.5f, 3}, 1, 2, 3, 4),
              1e-6f);
  // Zero width in X: means of the values at equal Y.
  EXPECT_NEAR(m3dBilinearInRect({1, 0}, {1, 4}, {7, 0}, 1, 2, 3, 4), 2.0f, 1e-6f);
  EXPECT_TRUE((m3dV2{1, 2}).IsValid());
}

TEST(M3dScalar, SmoothStepBlend) {
  struct Case {
    float c, d, x, expect;
  } cases[] = {{0, 90, 0, 10},     {0, 90, 22.5f, 11.5625f}, {0, 90, 45, 15}, {0, 90, 67.5f, 18.4375f},
               {0, 90, 90, 20},    {0, 90, -5, 10},          {0, 90, 120, 20}, {90, 0, 90, 10},
               {90, 0, 0, 20},     {90, 0, 22.5f, 18.4375f}, {5, 5, 5, 10},    {5, 5, 4, 10},
               {5, 5, 5.001f, 20}};
  for (const Case &k : cases) EXPECT_FLOAT_EQ(m3dSmoothStepBlend(10, 20, k.c, k.d, k.x), k.expect) << k.x;
  EXPECT_FLOAT_EQ(m3dSmoothStepBlend(2, 4, -90, 0, -45), 3.0f);
}
