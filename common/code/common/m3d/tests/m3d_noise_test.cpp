#include "common/m3d/m3d_noise.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dNoise, GradientNoiseProperties) {
  m3dGRADIENT_NOISE n;
  ASSERT_TRUE(n.Init());
  std::vector<int> seen(512, 0);
  for (int i = 0; i < 512; ++i) ++seen[n.perm[i]];
  for (int c : seen) EXPECT_EQ(c, 1);  // a permutation
  for (m3dV p : {m3dV{0, 0, 0}, m3dV{3, -7, 12}, m3dV{-100, 5, 1}}) EXPECT_EQ(n.Evaluate(p), 0.0f);
  float lo = 1, hi = -1;
  for (int i = 0; i < 2000; ++i) {
    float v = n.Evaluate(m3dV{i * 0.137f - 50, i * 0.071f, -i * 0.053f});
    lo = std::fmin(lo, v), hi = std::fmax(hi, v);
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, -0.1f);  // it varies
  EXPECT_GT(hi, 0.1f);
  EXPECT_EQ(n.Evaluate(m3dV{NAN, 0, 0}), -1.0f);
  m3dGRADIENT_NOISE second;
  ASSERT_TRUE(second.Init());
  EXPECT_NE(0, std::memcmp(n.table, second.table, 512 * 12));  // the random state moved on
}

TEST(M3dNoise, ValueAndConvolutionKinds) {
  m3dVALUE_NOISE v;
  ASSERT_TRUE(v.Init());
  // The tricubic passes through the lattice values.
  float at = v.Evaluate(m3dV{3, 4, 5});
  EXPECT_TRUE(std::isfinite(at));
  EXPECT_NEAR(v.Evaluate(m3dV{3.0001f, 4, 5}), at, 0.01f);
  m3dVALUE_CONV_NOISE vc;
  m3dSPARSE_CONV_NOISE sc;
  ASSERT_TRUE(vc.Init());
  ASSERT_TRUE(sc.Init());
  EXPECT_TRUE(std::isfinite(vc.Evaluate(m3dV{0.3f, 1.7f, -2.2f})));
  std::memset(vc.table, 0, 512 * 4);
  for (int i = 0; i < 512; ++i) static_cast<float *>(sc.table)[4 * i + 3] = 0.0f;
  EXPECT_EQ(vc.Evaluate(m3dV{0.3f, 1.7f, -2.2f}), 0.0f);
  EXPECT_EQ(sc.Evaluate(m3dV{0.3f, 1.7f, -2.2f}), 0.0f);
  m3dGRADIENT_NOISE bad(500);  // not a power of two: refused
  EXPECT_FALSE(bad.Init());
}

TEST(M3dNoise, StartupSharedObjectsAndState) {
  ASSERT_TRUE(m3dNoiseStartup());
  ASSERT_NE(m3dSharedNoise(), nullptr);
  ASSERT_NE(m3dSharedNoiseCurve(), nullptr);
  EXPECT_EQ(m3dSharedNoiseCurve()->keyCount, 4);
  EXPECT_EQ(m3dSharedNoiseCurve()->GetX(3), 3.0f);
  EXPECT_EQ(m3dGetState(), 2u);
  EXPECT_EQ(m3dSetStateFlag(false), 2u);
  EXPECT_EQ(m3dSetStateFlag(true), 2u);
  m3dNoiseShutdown();
  EXPECT_EQ(m3dSharedNoise(), nullptr);
  EXPECT_TRUE(m3dSetStarted());
}
