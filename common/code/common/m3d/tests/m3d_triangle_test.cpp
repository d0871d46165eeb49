#include "common/m3d/geometry/m3d_triangle.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dTriangle, BarycentricRoundTripAndContainment) {
  m3dTRIANGLE2D t{{{0, 0}, {1, 0}, {0, 1}}};
  float u, v;
  m3dTriangle2DBarycentric(t, {0.25f, 0.5f}, u, v);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  m3dV2 back;
  m3dTriangle2DFromBarycentric(t, u, v, back);
  EXPECT_FLOAT_EQ(back.x, 0.25f);
  EXPECT_FLOAT_EQ(back.y, 0.5f);
  for (m3dV2 p : {m3dV2{0, 0}, m3dV2{1, 0}, m3dV2{0, 1}, m3dV2{0.5f, 0.5f}, m3dV2{0.5f, 0}})
    EXPECT_TRUE(m3dPointInTriangle2D(t, p, 0.0f));
  EXPECT_FALSE(m3dPointInTriangle2D(t, {0.5f, 0.5001f}, 0.0f));
  EXPECT_TRUE(m3dPointInTriangle2D(t, {0.5f, 0.5001f}, 0.001f));
}

TEST(M3dTriangle, Barycentric3DIsIndependentOfThePlane) {
  m3dTRIANGLE3D xy{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}};
  m3dTRIANGLE3D yz{{{0, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
  float u1, v1, u2, v2;
  m3dTriangle3DBarycentric(xy, {0.5f, 1, 0}, u1, v1);
  m3dTriangle3DBarycentric(yz, {0, 0.5f, 1}, u2, v2);
  EXPECT_FLOAT_EQ(u1, u2);
  EXPECT_FLOAT_EQ(v1, v2);
  EXPECT_FLOAT_EQ(u1, 0.25f);
  EXPECT_FLOAT_EQ(v1, 0.5f);
  m3dV p;
  m3dTriangle3DFromBarycentric(yz, u2, v2, p);
  EXPECT_VEC_NEAR(p, (m3dV{0, 0.5f, 1}), 1e-6f);
}

TEST(M3dTriangle, NormalsAndAreas) {
  m3dV a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  EXPECT_FLOAT_EQ(m3dTriangleAreaSq(a, b, c), 4.0f);
  EXPECT_FLOAT_EQ(m3dTriangle2DAreaSq({0, 0}, {2, 0}, {0, 2}), 4.0f);
  m3dPOLYGON3D tri = Poly3({a, b, c});
  EXPECT_FLOAT_EQ(m3dTriangle3DArea(tri), 2.0f);
  m3dV n;
  m3dTriangleUnitNormal(a, b, c, n);
  EXPECT_VEC_NEAR(n, (m3dV{0, 0, 1}), 1e-6f);
  m3dTriangleUnitNormal(a, {1, 1, 1}, {2, 2, 2}, n);
  EXPECT_VEC_NEAR(n, (m3dV{0, 1, 0}), 0.0f);
  m3dTRIANGLE3D line{{a, {1, 1, 1}, {2, 2, 2}}};
  EXPECT_FALSE(m3dTriangle3DNormalSafe(line, n));
  m3dTRIANGLE3D good{{a, b, c}};
  EXPECT_TRUE(m3dTriangle3DNormalSafe(good, n));
  EXPECT_TRUE(m3dPolygon3DNormalSafe(tri, n));
  EXPECT_VEC_NEAR(n, (m3dV{0, 0, 1}), 1e-6f);
}
