#include "common/m3d/geometry/m3d_polygon.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dPolygon, RectanglesGrowWithTheirMargin) {
  m3dRECT2D r{0, 0, 0, 0};
  m3dRect2DAddPoint(r, 2, 3);
  EXPECT_FLOAT_EQ(r.minX, 2);
  EXPECT_FLOAT_EQ(r.minY, 3);
  EXPECT_FLOAT_EQ(r.maxX, 2.0001f);
  EXPECT_FLOAT_EQ(r.maxY, 3.0001f);
  m3dRect2DAddPoint(r, 1, 5);
  EXPECT_FLOAT_EQ(r.minX, 1);
  EXPECT_FLOAT_EQ(r.minY, 3);
  EXPECT_FLOAT_EQ(r.maxX, 2.0001f);
  EXPECT_FLOAT_EQ(r.maxY, 5.0001f);
  m3dRECT2D grown = r;
  m3dRect2DAddRect(grown, m3dRECT2D{0, 0, 1, 1});
  EXPECT_FLOAT_EQ(grown.minX, 0);
  EXPECT_FLOAT_EQ(grown.maxY, 5.0001f);

  EXPECT_FALSE(m3dRect2DOverlaps({0, 0, 1, 1}, {1, 0, 2, 1}));  // shared edge only
  EXPECT_TRUE(m3dRect2DOverlaps({0, 0, 1, 1}, {0.5f, 0.5f, 2, 2}));

  m3dRECT2D out;
  m3dRect2DAnchor(out, {10, 10, 110, 60}, {5, -20, 30, -2});
  EXPECT_FLOAT_EQ(out.minX, 15);
  EXPECT_FLOAT_EQ(out.maxX, 45);  // non-negative far offset is a size
  EXPECT_FLOAT_EQ(out.minY, 40);  // negative: from the far edge
  EXPECT_FLOAT_EQ(out.maxY, 58);
}

TEST(M3dPolygon, SideTestsDisagreeInSignByDesign) {
  m3dV2 a{0, 0}, b{1, 0}, p{0.5f, 2};
  int near = m3dSideOfLine2D(p, a, b, 1e-6f);
  int far = m3dSideOfLine2DFar(p, a, b, 0.1f);
  EXPECT_NE(near, 0);
  EXPECT_EQ(near, -far);
  EXPECT_EQ(m3dSideOfLine2DFar(p, a, b, 3.0f), 0);  // closer than the distance
  EXPECT_TRUE(m3dCollinear2D({0, 0}, {1, 1}, {2, 2.0000001f}, 1e-4f));
}

TEST(M3dPolygon, AreasCentroidsPerimeters) {
  m3dPOLYGON2D ccw = Poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  m3dPOLYGON2D cw = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  EXPECT_FLOAT_EQ(m3dPolygon2DArea(ccw), 1.0f);
  EXPECT_FLOAT_EQ(m3dPolygon2DArea(cw), 1.0f);
  EXPECT_FLOAT_EQ(m3dPolygon2DPerimeter(cw), 4.0f);
  m3dV2 c;
  m3dPolygon2DCentroid(Poly2({{0, 0}, {3, 0}, {0, 3}}), c);
  EXPECT_NEAR(c.x, 1.0f, 1e-6f);
  EXPECT_NEAR(c.y, 1.0f, 1e-6f);
  m3dPolygon2DCentroid(Poly2({{0, 0}, {4, 0}, {4, 2}, {0, 2}}), c);
  EXPECT_NEAR(c.x, 2.0f, 1e-6f);
  EXPECT_NEAR(c.y, 1.0f, 1e-6f);

  m3dPOLYGON3D wall = Poly3({{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}});
  EXPECT_FLOAT_EQ(m3dPolygon3DArea(wall), 4.0f);
  m3dV n, cen;
  m3dPolygon3DNormal(wall, n);
  EXPECT_VEC_NEAR(n, (m3dV{1, 0, 0}), 1e-6f);
  m3dPolygon3DCentroid(wall, cen);
  EXPECT_VEC_NEAR(cen, (m3dV{0, 1, 1}), 1e-6f);
  m3dPolygon3DNormal(Poly3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), n);
  EXPECT_VEC_NEAR(n, (m3dV{0, 1, 0}), 0.0f);  // degenerate gets up

  m3dV2 da, db;
  EXPECT_FLOAT_EQ(m3dPolygon2DDiameter(ccw, &da, &db), std::sqrt(2.0f));
  EXPECT_EQ(da.x, 0.0f);
  EXPECT_EQ(db.x, 1.0f);
  m3dV lo, hi;
  m3dPOLYGON3D empty{};
  m3dPolygon3DBounds(empty, lo, hi);
  EXPECT_EQ(lo.x, 2000000.0f);
  EXPECT_EQ(hi.y, -2000000.0f);
}

TEST(M3dPolygon, ReverseWindingAndDuplicates) {
  m3dPOLYGON3D pent = Poly3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  m3dPolygon3DReverse(pent);
  float expect[5] = {2, 1, 0, 4, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pent.verts[i].x, expect[i]);

  m3dPOLYGON2D p = Poly2({{0, 0}, {0.005f, 0}, {1, 0}, {1, 1}});
  EXPECT_TRUE(m3dPolygon2DRemoveDuplicates(p));
  ASSERT_EQ(p.count, 3);
  EXPECT_EQ(p.verts[0].x, 0.005f);
  EXPECT_EQ(p.verts[2].y, 1.0f);
  m3dPOLYGON2D tri = Poly2({{0, 0}, {0, 0}, {1, 1}});
  EXPECT_FALSE(m3dPolygon2DRemoveDuplicates(tri));

  m3dPOLYGON2D ccw = Poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_FALSE(m3dPolygon2DIsConvexClockwise(ccw));
  EXPECT_TRUE(m3dPolygon2DMakeClockwise(ccw));
  EXPECT_TRUE(m3dPolygon2DIsConvexClockwise(ccw));
  EXPECT_FALSE(m3dPolygon2DMakeClockwise(ccw));

  // Counts beyond the record are read as the record's capacity, never past it.
  m3dPOLYGON2D big = Poly2({{0, 0}, {1, 0}, {1, 1}});
  big.count = 1000;
  EXPECT_GE(m3dPolygon2DPerimeter(big), 0.0f);
}

TEST(M3dPolygon, PointInPolygonForms) {
  m3dPOLYGON2D cw = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m3dPOLYGON2D ccw = Poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  for (const m3dPOLYGON2D *sq : {&cw, &ccw}) {
    EXPECT_TRUE(m3dPointInConvexPolygon2D(*sq, {0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(m3dPointInConvexPolygon2D(*sq, {1, 0.5f}, 1e-6f));
    EXPECT_FALSE(m3dPointInConvexPolygon2D(*sq, {1.1f, 0.5f}, 1e-6f));
  }
  // A horizontal square uses the XZ test, a wall facing +X the YZ test.
  m3dPOLYGON3D floor = Poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  EXPECT_TRUE(m3dPointInPolygon3D(floor, {0.5f, 9, 0.5f}, nullptr, 1e-6f));
  EXPECT_FALSE(m3dPointInPolygon3D(floor, {1.5f, 0, 0.5f}, nullptr, 1e-6f));
  m3dPOLYGON3D wall = Poly3({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}});
  EXPECT_TRUE(m3dPointInPolygon3D(wall, {7, 0.5f, 0.5f}, nullptr, 1e-6f));
  EXPECT_FALSE(m3dPointInPolygon3D(wall, {0, 1.5f, 0.5f}, nullptr, 1e-6f));
}

TEST(M3dPolygon, ClosestPoints) {
  m3dPOLYGON2D sq = Poly2({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  m3dV2 out;
  EXPECT_EQ(m3dClosestPointOnPolygon2D({0.3f, 0.4f}, sq, &out), 0.0f);
  EXPECT_EQ(out.x, 0.3f);
  EXPECT_FLOAT_EQ(m3dClosestPointOnPolygon2D({3, 0.5f}, sq, &out), 2.0f);
  EXPECT_FLOAT_EQ(out.x, 1.0f);

  m3dPOLYGON3D floor = Poly3({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  m3dV up{0, 1, 0}, c;
  float d;
  ASSERT_TRUE(m3dClosestPointOnPolygon3D({0.5f, 2, 0.5f}, floor, up, false, &c, &d, 10));
  EXPECT_FLOAT_EQ(d, 2.0f);
  EXPECT_VEC_NEAR(c, (m3dV{0.5f, 0, 0.5f}), 1e-6f);
  ASSERT_TRUE(m3dClosestPointOnPolygon3D({3, 0, 0.5f}, floor, up, false, &c, &d, 10));
  EXPECT_NEAR(d, 2.0f, 1e-5f);
  EXPECT_VEC_NEAR(c, (m3dV{1, 0, 0.5f}), 1e-5f);
  EXPECT_FALSE(m3dClosestPointOnPolygon3D({0.5f, -2, 0.5f}, floor, up, false, &c, &d, 10));  // behind
  EXPECT_TRUE(m3dClosestPointOnPolygon3D({0.5f, -2, 0.5f}, floor, up, true, &c, &d, 10));
  EXPECT_FALSE(m3dClosestPointOnPolygon3D({3, 0, 0.5f}, floor, up, false, &c, &d, 1.5f));

  EXPECT_TRUE(m3dPointNearPolygonXZ(floor, {1.2f, 0, 0.5f}, 0.3f));
  EXPECT_FALSE(m3dPointNearPolygonXZ(floor, {1.5f, 0, 0.5f}, 0.3f));
}
