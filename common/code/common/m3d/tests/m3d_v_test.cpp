// Vectors: arithmetic, normalisation rule and the member helpers.
#include "common/m3d/m3d_v.h"

#include <cmath>

#include "m3d_test_util.h"

TEST(M3dV, CrossProductIsRightHandedAndOrthogonal) {
  m3dV x{1, 0, 0}, y{0, 1, 0};
  m3dV z = m3dCross(x, y);
  EXPECT_FLOAT_EQ(z.z, 1.0f);
  m3dV a{1, 2, 3}, b{-4, 0.5f, 2};
  m3dV c = m3dCross(a, b);
  EXPECT_NEAR(m3dDot(c, a), 0.0f, 1e-5f);
  EXPECT_NEAR(m3dDot(c, b), 0.0f, 1e-5f);
  m3dV d = (a + b) * 2.0f - a;
  EXPECT_FLOAT_EQ(d.x, -7.0f);
}

TEST(M3dV, NormalisationRule) {
  struct Case {
    m3dV in;
    m3dV plain;
    bool safeOk;
    m3dV safe;
  } cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}, true, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, {0, 1, 0}, false, {0, 0, 0}},
      {{1e-7f, 0, 0}, {0, 1, 0}, false, {1e-7f, 0, 0}},  // squared length 1e-14
      {{2e-6f, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},      // squared length 4e-12
  };
  for (const Case &c : cases) {
    m3dV p = c.in, s = c.in;
    m3dNormalize(p);
    EXPECT_TRUE(VecNear(p, c.plain));
    EXPECT_EQ(m3dVecNormalizeSafe(s), c.safeOk);
    EXPECT_TRUE(VecNear(s, c.safe, 0));
  }
  m3dV v{0, 0, 5};
  EXPECT_FLOAT_EQ(m3dNormalize(v), 5.0f);
  m3dV2 w{1e-30f, -3e-30f};
  ASSERT_TRUE(m3dNormalize2D(w));  // scaled first, so tiny vectors still normalise
  EXPECT_NEAR(w.x * w.x + w.y * w.y, 1.0f, 1e-6f);
  m3dV2 zero{0, 0};
  EXPECT_FALSE(m3dNormalize2D(zero));
}

TEST(M3dV, Validity) {
  EXPECT_TRUE((m3dV{4000000, -4000000, 0}).IsValid());
  EXPECT_FALSE((m3dV{4000001, 0, 0}).IsValid());
  EXPECT_FALSE((m3dV{0, NAN, 0}).IsValid());
  EXPECT_FALSE((m3dV{0, 0, -INFINITY}).IsValid());
  EXPECT_TRUE((m3dV2{1e30f, -1e30f}).IsValid());
  EXPECT_FALSE((m3dV2{INFINITY, 0}).IsValid());
  EXPECT_FALSE((m3dV2{0, NAN}).IsValid());
}
