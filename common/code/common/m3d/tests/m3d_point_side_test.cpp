// The 2D side-of-line test: sides, the tolerance band, NaN and degenerate lines.
#include <gtest/gtest.h>

#include <limits>

#include "common/m3d/geometry/m3d_point_side.h"

TEST(M3dPointSide, SidesAndTolerance) {
  m3dV2 a{0, 0}, c{2, 0};
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{1, 1}, c, 0), 1);    // left of a -> c
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{1, -1}, c, 0), -1);  // right
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{5, 0}, c, 0), 0);    // on the line
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{5, 0}, c, -0.5f), -1);
  // v is twice the area: 2 here, so a band of 2 still holds the point.
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{1, 1}, c, 2.0f), 0);
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{1, 1}, c, 1.9f), 1);
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{nan, 1}, c, 0), 0);
  EXPECT_EQ(m3dPointLineSide2D(a, m3dV2{3, 4}, a, 0), 0);  // a degenerate line
}
