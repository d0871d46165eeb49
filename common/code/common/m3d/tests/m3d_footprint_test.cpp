#include "common/m3d/bv/m3d_footprint.h"

#include <cmath>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/bv/m3d_sphere.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
m3dFOOTPRINT UnitPrism() {
  m3dV pts[8] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}};
  m3dFOOTPRINT f;
  f.FitToPoints(pts, 8);
  return f;
}
}  // namespace

TEST(M3dFootprint, FitsAnAxisAlignedSquare) {
  m3dFOOTPRINT f = UnitPrism();
  ASSERT_EQ(f.count, 4);
  const float ex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(f.verts[i].x, ex[i][0], 2e-6f);
    EXPECT_NEAR(f.verts[i].y, ex[i][1], 2e-6f);
  }
  EXPECT_FLOAT_EQ(f.yMin, 0.0f);
  EXPECT_FLOAT_EQ(f.yMax, 2.0f);
  EXPECT_TRUE(f.IsValidRect());
  EXPECT_VEC_NEAR(f.GetCenter(), (m3dV{0.5f, 1, 0.5f}), 1e-5f);
  m3dFOOTPRINT flat = f;
  flat.yMax = flat.yMin;
  EXPECT_FALSE(flat.IsValidRect());
}

TEST(M3dFootprint, FitPicksTheTurnOfTheSquare) {
  for (float deg : {30.0f, 32.0f}) {
    float r = deg * 0.017453292f, c = std::cos(r), s = std::sin(r);
    m3dV pts[4];
    const float uv[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i)  // points at (u, v) in axes turned by deg
      pts[i] = {uv[i][0] * c - uv[i][1] * s, static_cast<float>(i % 2), uv[i][0] * s + uv[i][1] * c};
    m3dFOOTPRINT f;
    f.FitToPoints(pts, 4);
    // The first side runs along the fitted angle.
    float ang = std::atan2(f.verts[1].y - f.verts[0].y, f.verts[1].x - f.verts[0].x) * 57.295776f;
    float best = 1e9f, bestDeg = 0;
    for (int a = 0; a < 18; ++a) {
      float u0, u1, v0, v1;
      float m = m3dFootprintRotatedExtents(f, pts, 4, 5.0f * a, u0, u1, v0, v1);
      if (m < best) best = m, bestDeg = 5.0f * a;
    }
    EXPECT_NEAR(std::fmod(ang + 360.0f, 90.0f), bestDeg, 0.01f) << deg;
    if (deg == 30.0f) {
      EXPECT_EQ(bestDeg, 30.0f);
    }
    EXPECT_TRUE(f.IsValidRect());
  }
}

TEST(M3dFootprint, ExpandInsideAndFaces) {
  m3dFOOTPRINT f = UnitPrism();
  m3dFOOTPRINT g = f;
  EXPECT_FALSE(g.ExpandUniform(-0.6f));  // sides shrink below zero length
  g = f;
  EXPECT_TRUE(g.ExpandUniform(0.5f));
  EXPECT_NEAR(g.verts[0].x, -0.5f, 1e-5f);
  EXPECT_NEAR(g.verts[2].y, 1.5f, 1e-5f);
  EXPECT_FLOAT_EQ(g.yMin, -0.5f);
  EXPECT_TRUE(g.IsValidRect());

  EXPECT_TRUE(f.IsPointInside({0.5f, -0.0009f, 0.5f}));
  EXPECT_FALSE(f.IsPointInside({0.5f, -0.002f, 0.5f}));
  EXPECT_TRUE(f.IsPointInside({1.1f, 1, 0.5f}));  // within the 0.2 outline distance
  EXPECT_FALSE(f.IsPointInside({1.5f, 1, 0.5f}));

  m3dPOLYGON3D faces[6];
  f.GetFaces(faces);
  m3dV centre = f.GetCenter();
  for (int k = 0; k < 6; ++k) {
    m3dV n;
    m3dPolygon3DNormal(faces[k], n);
    EXPECT_LT(m3dDot(n, centre - faces[k].verts[0]), 0.0f) << k;  // wound outward
  }
  m3dSPHERE s;
  f.GetBoundingSphere(s);
  EXPECT_TRUE(f.IsInsideSphere(s));
  EXPECT_EQ(f.ClassifyPlane({0, 3, 0}, {0, 1, 0}), 1);
}

TEST(M3dFootprint, FramesAndQueries) {
  m3dFOOTPRINT f = UnitPrism();
  m3dMATRIX toLocal, toGlobal;
  f.GetGlobalToLocal(toLocal);
  ASSERT_TRUE(f.GetLocalToGlobal(toGlobal));
  EXPECT_VEC_NEAR(toLocal.TransformPoint({1, 2, 1}), (m3dV{1, 2, 1}), 1e-5f);
  EXPECT_VEC_NEAR(toGlobal.TransformPoint({0, 0, 0}), (m3dV{0, 0, 0}), 1e-5f);
  m3dOBB o;
  f.GetOBB(o);
  EXPECT_VEC_NEAR(o.size, (m3dV{1, 2, 1}), 1e-5f);
  EXPECT_VEC_NEAR(o.vy, (m3dV{0, 1, 0}), 0.0f);

  float d;
  m3dV p;
  int face = -1;
  EXPECT_EQ(f.PointQuery({0.5f, 1, 0.5f}, 1, &d, &p, &face), 2);
  ASSERT_EQ(f.PointQuery({0.5f, 1, -2}, 5, &d, &p, &face), 1);
  EXPECT_NEAR(d, 2.0f, 1e-4f);
  EXPECT_EQ(face, 0);
  EXPECT_EQ(f.PointQuery({0.5f, 1, -2}, 1, &d, &p, &face), 0);

  ASSERT_EQ(f.RayCast({0.5f, 5, 0.5f}, {0, -1, 0}, &p, &d, &face), 1);
  EXPECT_EQ(face, 5);
  EXPECT_NEAR(d, 3.0f, 1e-4f);
  ASSERT_EQ(f.RayCast({3, 1, 0.5f}, {-1, 0, 0}, &p, &d, &face), 1);
  EXPECT_EQ(face, 1);
  EXPECT_EQ(f.RayCast({3, 1, 0.5f}, {1, 0, 0}, &p, &d, &face), 0);

  EXPECT_EQ(f.SegmentHitsFace({0.5f, 1, -3}, {0, 0, 1}, 6, 0.1f, &face), 1);
  EXPECT_EQ(f.SegmentHitsFace({3, 1, -3}, {0, 0, 1}, 6, 0.1f, &face), 0);
}
