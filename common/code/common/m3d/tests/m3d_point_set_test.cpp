#include "common/m3d/geometry/m3d_point_set.h"

#include <vector>

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dPointSet, PlaneProjectedInsideTests) {
  m3dPOLYGON3D sq = Poly3({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_TRUE(m3dPointInPolygonXY(sq, {0.5f, 0.5f, 0}, 0.01f));
  EXPECT_TRUE(m3dPointInPolygonXY(sq, {1.005f, 0.5f, 0}, 0.01f));
  EXPECT_FALSE(m3dPointInPolygonXY(sq, {1.1f, 0.5f, 0}, 0.01f));
  m3dPOLYGON3D wall = Poly3({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}});
  EXPECT_TRUE(m3dPointInPolygonYZ(wall, {4, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(m3dPointInPolygonYZ(wall, {4, 1.5f, 0.5f}, 1e-6f));
  m3dV2 pts[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_TRUE(m3dPointInPolygon2D(pts, 4, {0.5f, 0.5f}, 0.2f));
  EXPECT_TRUE(m3dPointInPolygon2D(pts, 4, {1.15f, 0.5f}, 0.2f));
  EXPECT_FALSE(m3dPointInPolygon2D(pts, 4, {1.3f, 0.5f}, 0.2f));
}

TEST(M3dPointSet, OutlineQueriesInXZ) {
  m3dPOLYGON3D sq = Poly3({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}});
  EXPECT_FALSE(m3dPolygonTouchesCircleXZ(sq, {5, 0, 5}, 1));  // wholly inside, not touching
  EXPECT_TRUE(m3dPolygonTouchesCircleXZ(sq, {5, 0, 10.5f}, 1));
  EXPECT_TRUE(m3dPolygonTouchesCircleXZ(sq, {-0.5f, 0, -0.5f}, 1));
  m3dV c;
  float d;
  EXPECT_FLOAT_EQ(m3dClosestPointOnOutlineXZ(sq, {5, 3, 5}, &c), 25.0f);
  EXPECT_EQ(m3dClosestPointToPolygonXZ({5, 3, 5}, sq, &c, &d), 0.0f);
  EXPECT_FLOAT_EQ(m3dClosestPointToPolygonXZ({13, 3, 5}, sq, &c, &d), 3.0f);
  EXPECT_VEC_NEAR(c, (m3dV{10, 0, 5}), 1e-5f);

  m3dPOLYGON2D sq2 = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m3dV2 hit;
  EXPECT_TRUE(m3dSegmentCrossesPolygon2D(sq2, {-1, 0.5f}, {0.5f, 0.5f}, &hit));
  EXPECT_NEAR(hit.x, 0.0f, 1e-6f);
  EXPECT_FALSE(m3dSegmentCrossesPolygon2D(sq2, {-1, 2}, {2, 2}, &hit));
}

TEST(M3dPointSet, SideOfPlane) {
  m3dV on[2] = {{0, 0, 0}, {3, 0, 1}}, front[2] = {{0, 1, 0}, {0, 0, 0}}, both[2] = {{0, 1, 0}, {0, -1, 0}};
  m3dV n{0, 1, 0}, o{0, 0, 0};
  EXPECT_EQ(m3dPointsSideOfPlane(on, 2, n, o), -1);
  EXPECT_EQ(m3dPointsSideOfPlane(front, 2, n, o), 1);
  EXPECT_EQ(m3dPointsSideOfPlane(both, 2, n, o), 0);
  EXPECT_EQ(m3dPointsSideOfPlane(on, 0, n, o), -1);
}

TEST(M3dPointSet, ConvexHull2D) {
  m3dV2 pts[6] = {{0, 0}, {2, 0}, {1, 1}, {1, 0.2f}, {0, 2}, {2, 2}};
  m3dV2 out[6];
  ASSERT_EQ(m3dConvexHull2D(6, pts, out), 4);
  float ex[4][2] = {{0, 2}, {0, 0}, {2, 0}, {2, 2}};  // counter-clockwise from the higher leftmost
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[i].x, ex[i][0], 1e-5f);
    EXPECT_NEAR(out[i].y, ex[i][1], 1e-5f);
  }
  m3dV2 line[3] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(m3dConvexHull2D(3, line, out), -1);
  std::vector<m3dV2> many(101);
  for (int i = 0; i < 101; ++i) many[i] = m3dV2{std::cos(i * 0.1f) * 5, std::sin(i * 0.1f) * 5};
  std::vector<m3dV2> big(101, m3dV2{-9, -9});
  EXPECT_EQ(m3dConvexHull2D(101, many.data(), big.data()), 0);
  EXPECT_EQ(big[0].x, -9.0f);  // untouched
  // Points along the hull's edges and duplicates are dropped.
  m3dV2 edgy[8] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 0}};
  EXPECT_EQ(m3dConvexHull2D(8, edgy, out), 4);
}

TEST(M3dPointSet, PrincipalFrame) {
  m3dV pts[4] = {{0, 0, 0}, {10, 0, 0}, {5, 3, 0}, {2, 1, 0}};
  m3dV a1, a2, a3;
  ASSERT_TRUE(m3dPrincipalFrame(4, pts, a2, a3, a1));
  EXPECT_NEAR(std::fabs(a1.x), 1.0f, 1e-6f);
  EXPECT_VEC_NEAR(a2, (m3dV{0, 1, 0}), 1e-5f);
  EXPECT_NEAR(std::fabs(a3.z), 1.0f, 1e-6f);
  m3dV line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(m3dPrincipalFrame(3, line, a2, a3, a1));
  EXPECT_NEAR(m3dDot(a1, a2), 0.0f, 1e-6f);
  EXPECT_FALSE(m3dPrincipalFrame(1, line, a2, a3, a1));
}
