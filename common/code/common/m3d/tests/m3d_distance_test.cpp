#include "common/m3d/geometry/m3d_distance.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dDistance, PointSegmentWithinLimitIsStrictAndXZLimitInclusive) {
  m3dV a{0, 0, 0}, b{10, 0, 0};
  float d = -1;
  m3dV c{9, 9, 9};
  EXPECT_FALSE(m3dPointSegmentWithin({5, 2, 0}, a, b, 2.0f, &d, &c));
  EXPECT_EQ(d, -1.0f);  // nothing written on failure
  EXPECT_TRUE(m3dPointSegmentWithin({5, 2, 0}, a, b, 2.01f, &d, &c));
  EXPECT_FLOAT_EQ(d, 2.0f);
  EXPECT_VEC_NEAR(c, (m3dV{5, 0, 0}), 1e-6f);

  float sq = 0;
  EXPECT_TRUE(m3dDistSqPointSegmentXZ({5, 7, 2}, a, b, 4.0f, &sq, &c));
  EXPECT_FLOAT_EQ(sq, 4.0f);
  EXPECT_VEC_NEAR(c, (m3dV{5, 0, 0}), 1e-6f);  // keeps a's height
  EXPECT_FALSE(m3dDistSqPointSegmentXZ({5, 7, 2}, a, b, 3.99f, &sq));
}

TEST(M3dDistance, DegenerateSegmentReportsStartAndParameterZero) {
  m3dV p{3, 4, 0}, a{0, 0, 0};
  float d, t = -1;
  m3dV c{1, 1, 1};
  ASSERT_TRUE(m3dPointSegmentWithin(p, a, a, 100.0f, &d, &c, &t));
  EXPECT_FLOAT_EQ(d, 5.0f);
  EXPECT_VEC_NEAR(c, a, 0.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(M3dDistance, ClosestPointOnLineIsNotClamped) {
  m3dV foot;
  float d = m3dClosestPointOnLine({15, 3, 0}, {0, 0, 0}, {10, 0, 0}, &foot);
  EXPECT_FLOAT_EQ(d, 3.0f);
  EXPECT_VEC_NEAR(foot, (m3dV{15, 0, 0}), 1e-5f);
  EXPECT_FLOAT_EQ(m3dDistPointSegment({15, 3, 0}, {0, 0, 0}, {10, 0, 0}), std::sqrt(34.0f));
}

TEST(M3dDistance, SegmentSegmentCases) {
  struct Case {
    m3dV p0, p1, q0, q1;
    float limit;
    bool ok;
    m3dV onP, onQ;
    float dist;
  } cases[] = {
      // parallel and overlapping
      {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {8, 1, 0}, 10, true, {5, 0, 0}, {5, 1, 0}, 1},
      // crossing at a distance of one
      {{0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 10, true, {1, 0, 0}, {1, 0, 1}, 1},
      {{0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 1, false, {}, {}, 0},
      // both parameters clamped: end to end
      {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 5, 0}, 10, true, {1, 0, 0}, {3, 1, 0}, 2.2360680f},
      // first segment is a point
      {{1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 10, true, {1, 1, 0}, {1, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    float d = -1;
    m3dV a, b;
    ASSERT_EQ(m3dClosestPointsSegmentSegment(c.p0, c.p1, c.q0, c.q1, c.limit, &d, &a, &b), c.ok);
    if (!c.ok) continue;
    EXPECT_NEAR(d, c.dist, 1e-5f);
    EXPECT_VEC_NEAR(a, c.onP, 1e-5f);
    EXPECT_VEC_NEAR(b, c.onQ, 1e-5f);
  }
}

TEST(M3dDistance, PointTriangleRegionsBackSideAndDegenerate) {
  m3dV A{0, 0, 0}, B{0, 0, 1}, C{1, 0, 0};  // counter-clockwise A, B, C: normal (B-A)x(C-A) = +Y
  float sq;
  m3dV c;
  EXPECT_TRUE(m3dClosestPointOnTriangle({0.2f, 1, 0.2f}, A, B, C, true, 100, &sq, &c));
  EXPECT_NEAR(sq, 1.0f, 1e-6f);
  EXPECT_VEC_NEAR(c, (m3dV{0.2f, 0, 0.2f}), 1e-6f);
  EXPECT_FALSE(m3dClosestPointOnTriangle({0.2f, -1, 0.2f}, A, B, C, true, 100, &sq, &c));
  EXPECT_TRUE(m3dClosestPointOnTriangle({0.2f, -1, 0.2f}, A, B, C, false, 100, &sq, &c));
  // Outside every edge: the nearest corner and edge points.
  struct Region {
    m3dV p, closest;
  } regions[] = {{{-1, 0, -1}, {0, 0, 0}}, {{2, 0, -1}, {1, 0, 0}}, {{-1, 0, 2}, {0, 0, 1}},
                 {{0.5f, 0, -1}, {0.5f, 0, 0}}, {{-1, 0, 0.5f}, {0, 0, 0.5f}}, {{1, 0, 1}, {0.5f, 0, 0.5f}}};
  for (const Region &r : regions) {
    ASSERT_TRUE(m3dClosestPointOnTriangle(r.p, A, B, C, false, 100, &sq, &c));
    EXPECT_VEC_NEAR(c, r.closest, 1e-5f);
    EXPECT_NEAR(sq, m3dDistSq(r.p, r.closest), 1e-5f);
  }
  // Collinear corners always fail.
  EXPECT_FALSE(m3dClosestPointOnTriangle({0, 1, 0}, A, {1, 0, 0}, {2, 0, 0}, false, 100, &sq, &c));
  float d;
  EXPECT_TRUE(m3dDistPointTriangle({0.2f, 3, 0.2f}, A, B, C, false, 3.5f, &d));
  EXPECT_FLOAT_EQ(d, 3.0f);
}

TEST(M3dDistance, LinesAndTwoDimensionalForms) {
  EXPECT_FLOAT_EQ(m3dDistLineLine({0, 0, 0}, {1, 0, 0}, {0, 3, 0}, {5, 3, 0}), 3.0f);
  EXPECT_FLOAT_EQ(m3dDistLineLine({0, 0, 0}, {1, 0, 0}, {0, 2, -1}, {0, 2, 1}), 2.0f);
  EXPECT_FLOAT_EQ(m3dSignedDistPointLine2D({0, 1}, {0, 0}, {1, 0}), -1.0f);
  EXPECT_FLOAT_EQ(m3dSignedDistPointLine2D({0, -1}, {0, 0}, {1, 0}), 1.0f);
  m3dV2 c;
  float t;
  EXPECT_FLOAT_EQ(m3dDistSqPointSegment2D({3, 1}, {0, 0}, {2, 0}, &c, &t), 2.0f);
  EXPECT_EQ(t, 1.0f);
  // a = b: not a number parameter falls back to a.
  EXPECT_FLOAT_EQ(m3dDistPointSegment2D({3, 4}, {0, 0}, {0, 0}, &c, &t), 5.0f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_FLOAT_EQ(m3dDistPointLine2D({5, 2}, {0, 0}, {1, 0}), 2.0f);
}

TEST(M3dDistance, PolygonPlaneUsesFirstThreeVertices) {
  m3dPOLYGON3D floor = Poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});  // normal +Y
  EXPECT_FLOAT_EQ(m3dSignedDistPointPolygonPlane({5, 2, 5}, floor), 2.0f);
  EXPECT_FLOAT_EQ(m3dDistPointPolygonPlane({5, -2, 5}, floor), 2.0f);
  m3dV down{0, -1, 0};
  EXPECT_FLOAT_EQ(m3dSignedDistPointPolygonPlane({5, 2, 5}, floor, &down), -2.0f);
}
