#include "common/m3d/m3d_v.h"

#include <gtest/gtest.h>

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
