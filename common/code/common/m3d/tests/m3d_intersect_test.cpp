#include "common/m3d/geometry/m3d_intersect.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dIntersect, Segments2DAndLines) {
  m3dV2 out{};
  EXPECT_TRUE(m3dIntersectSegments2D({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
  // Would cross only on the extension of the first segment.
  EXPECT_FALSE(m3dIntersectSegments2D({0, 0}, {0.5f, 0.5f}, {0, 2}, {2, 0}, out));
  EXPECT_FALSE(m3dIntersectSegments2D({0, 0}, {1, 0}, {0, 1}, {1, 1}, out));
  // Parallel line and segment: true, nothing written.
  m3dV2 untouched{7, 7};
  EXPECT_TRUE(m3dIntersectLineSegment2D({0, 0}, {1, 0}, {0, 1}, {1, 1}, untouched));
  EXPECT_EQ(untouched.x, 7.0f);
  EXPECT_FALSE(m3dIntersectLineSegment2D({0, 0}, {1, 0}, {5, 1}, {5, 2}, out));
  m3dV p;
  EXPECT_TRUE(m3dIntersectSegmentsXZ({0, 5, 0}, {2, 5, 2}, {0, 1, 2}, {2, 1, 0}, &p));
  EXPECT_VEC_NEAR(p, (m3dV{1, 0, 1}), 1e-6f);
  EXPECT_TRUE(m3dIntersectLinesXZ({0, 0, 0}, {1, 0, 0}, {5, 0, -1}, {5, 0, 1}, &p));
  EXPECT_VEC_NEAR(p, (m3dV{5, 0, 0}), 1e-6f);
}

TEST(M3dIntersect, Lines3D) {
  m3dV out;
  EXPECT_TRUE(m3dIntersectLinesChecked({0, 0, 0}, {2, 2, 2}, {0, 2, 0}, {2, 0, 2}, out));
  EXPECT_VEC_NEAR(out, (m3dV{1, 1, 1}), 1e-5f);
  EXPECT_FALSE(m3dIntersectLinesChecked({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 1}, out));  // skew
  EXPECT_TRUE(m3dIntersectLineSegment3D({0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, out));
  EXPECT_VEC_NEAR(out, (m3dV{3, 0, 0}), 1e-5f);
  EXPECT_FALSE(m3dIntersectLineSegment3D({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 0}, out));
  EXPECT_TRUE(m3dIntersectLines3D({0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, out, 1e-4f));
  EXPECT_VEC_NEAR(out, (m3dV{1, 0, 0}), 1e-6f);
  EXPECT_TRUE(m3dDropOntoPlane({3, 10, 4}, {0, 2, 0}, {0, 1, 0}, &out));
  EXPECT_VEC_NEAR(out, (m3dV{3, 2, 4}), 1e-6f);
  EXPECT_FALSE(m3dDropOntoPlane({3, 10, 4}, {0, 2, 0}, {1, 0, 0}, &out));
}

TEST(M3dIntersect, RaysAgainstPlanesAndTriangles) {
  m3dV n{0, 1, 0}, v{0, 0, 0}, hit;
  float t;
  EXPECT_FALSE(m3dRayPlaneFront({0, 1, 0}, {0, 1, 0}, v, n));  // leaving the front
  EXPECT_TRUE(m3dRayPlane({0, -1, 0}, {0, 1, 0}, v, n, &hit, &t));  // from the back
  EXPECT_FLOAT_EQ(t, 1.0f);
  EXPECT_TRUE(m3dRayPlaneFront({0, 4, 0}, {0, -2, 0}, v, n, &hit, &t));
  EXPECT_FLOAT_EQ(t, 2.0f);

  m3dV a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};  // front faces +Z
  float tf = 0, tb = 0;
  int back = -1;
  EXPECT_TRUE(m3dRayTriangleFront({0.2f, 0.2f, 5}, {0, 0, -1}, a, b, c, tf));
  EXPECT_FLOAT_EQ(tf, 5.0f);
  EXPECT_FALSE(m3dRayTriangleFront({0.2f, 0.2f, -5}, {0, 0, 1}, a, b, c, tf));
  EXPECT_TRUE(m3dRayTriangle({0.2f, 0.2f, -5}, {0, 0, 1}, a, b, c, tb, back));
  EXPECT_EQ(back, 1);
  EXPECT_FLOAT_EQ(tb, 5.0f);
  // The test is against the whole line: a triangle behind the origin gives a negative t.
  EXPECT_TRUE(m3dRayTriangleFront({0.2f, 0.2f, -5}, {0, 0, -1}, a, b, c, tf));
  EXPECT_FLOAT_EQ(tf, -5.0f);
  EXPECT_FALSE(m3dRayTriangle({2, 2, 5}, {0, 0, -1}, a, b, c, tb, back));
}

TEST(M3dIntersect, RayPrismCapsAndSides) {
  m3dPOLYGON2D sq = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  float d;
  EXPECT_TRUE(m3dRayPrism({0.5f, -3, 0.5f}, {0, 1, 0}, sq, 0, 2, d));
  EXPECT_FLOAT_EQ(d, 3.0f);
  EXPECT_TRUE(m3dRayPrism({0.5f, 5, 0.5f}, {0, -1, 0}, sq, 0, 2, d));
  EXPECT_FLOAT_EQ(d, 3.0f);
  // Horizontal ray into the side x = 0.
  EXPECT_TRUE(m3dRayPrism({-2, 1, 0.5f}, {1, 0, 0}, sq, 0, 2, d));
  EXPECT_FLOAT_EQ(d, 2.0f);
  EXPECT_FALSE(m3dRayPrism({-2, 5, 0.5f}, {1, 0, 0}, sq, 0, 2, d));
  EXPECT_FLOAT_EQ(d, 1e20f);
}

TEST(M3dIntersect, PlanesSegmentsAndPolygons) {
  m3dV p, dir;
  ASSERT_TRUE(m3dIntersectPlanes({0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1, 0, 0}, p, dir));
  EXPECT_VEC_NEAR(p, (m3dV{2, 0, 0}), 1e-5f);
  EXPECT_NEAR(std::fabs(dir.z), 1.0f, 1e-6f);
  EXPECT_FALSE(m3dIntersectPlanes({0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, p, dir));

  m3dV hit;
  EXPECT_TRUE(m3dIntersectSegmentPlane({0, -1, 0}, {0, 3, 0}, {0, 1, 0}, {0, 1, 0}, &hit));
  EXPECT_VEC_NEAR(hit, (m3dV{0, 1, 0}), 1e-6f);
  EXPECT_FALSE(m3dIntersectSegmentPlane({0, 2, 0}, {0, 3, 0}, {0, 1, 0}, {0, 1, 0}, &hit));

  m3dPOLYGON3D quad = Poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  m3dV up{0, 1, 0}, s, q;
  float dist = -1;
  int edge = 7;
  ASSERT_TRUE(m3dSegmentPolygonClosest({0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, quad, up, s, q, dist, edge, 10));
  EXPECT_EQ(dist, 0.0f);
  EXPECT_EQ(edge, -1);
  // Beside the quad: the nearest edge wins.
  ASSERT_TRUE(m3dSegmentPolygonClosest({2, -1, 0.5f}, {2, 1, 0.5f}, quad, up, s, q, dist, edge, 10));
  EXPECT_NEAR(dist, 1.0f, 1e-5f);
  EXPECT_VEC_NEAR(q, (m3dV{1, 0, 0.5f}), 1e-5f);

  ASSERT_TRUE(m3dSegmentPlaneClosest({0, 2, 0}, {0, 3, 0}, {0, 0, 0}, up, s, q, dist, 5));
  EXPECT_VEC_NEAR(s, (m3dV{0, 2, 0}), 0.0f);
  EXPECT_FLOAT_EQ(dist, 2.0f);
  EXPECT_FALSE(m3dSegmentPlaneClosest({0, 2, 0}, {0, 3, 0}, {0, 0, 0}, up, s, q, dist, 1));
}

TEST(M3dIntersect, ClassifyPoints) {
  m3dV onPlane[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  m3dV mixed[2] = {{0, 1, 0}, {0, -1, 0}};
  m3dV behind[2] = {{0, -1, 0}, {3, -2, 0}};
  m3dV o{0, 0, 0}, n{0, 1, 0};
  EXPECT_EQ(m3dClassifyPointsPlane(o, n, 3, onPlane), -1);
  EXPECT_EQ(m3dClassifyPointsPlane(o, n, 2, mixed), 0);
  EXPECT_EQ(m3dClassifyPointsPlane(o, n, 2, behind), 1);
  EXPECT_EQ(m3dClassifyPointsPlane(o, n, 0, behind), 1);
}
