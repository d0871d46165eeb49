#include "common/m3d/bv/m3d_capsule.h"

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_sphere.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dCapsule, UnsetAndPointQueries) {
  m3dCAPSULE unset;
  unset.p0 = {0, 0, 0};
  unset.p1 = {0, 1, 0};
  EXPECT_EQ(unset.radius, -1.0f);
  EXPECT_FALSE(unset.IsPointInside({0, 0.5f, 0}));  // even on the axis

  m3dCAPSULE c;
  c.Set({0, 0, 0}, {0, 4, 0}, 1);
  EXPECT_TRUE(c.IsPointInside({0.5f, 2, 0}));
  EXPECT_FALSE(c.IsPointInside({0, 5.5f, 0}));
  m3dV s;
  float d;
  EXPECT_EQ(c.PointQuery({0, 2, 0}, 1, &s, &d), 2);  // on the axis
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_EQ(c.PointQuery({3, 2, 0}, 3, &s, &d), 1);
  EXPECT_FLOAT_EQ(d, 2.0f);
  EXPECT_VEC_NEAR(s, (m3dV{1, 2, 0}), 1e-6f);
  EXPECT_EQ(c.PointQuery({0, 7, 0}, 2, &s, &d), 0);  // radius + limit <= distance
  EXPECT_EQ(c.PointQuery({0, 6.5f, 0}, 2, &s, &d), 1);
  EXPECT_VEC_NEAR(s, (m3dV{0, 5, 0}), 1e-6f);
}

TEST(M3dCapsule, RayAndSweep) {
  m3dCAPSULE c;
  c.Set({0, 0, 0}, {0, 4, 0}, 1);
  m3dV p;
  float d;
  EXPECT_EQ(c.RayCast({-5, 2, 0}, {1, 0, 0}, 10, &p, &d), 1);
  EXPECT_NEAR(d, 4.0f, 1e-5f);
  EXPECT_VEC_NEAR(p, (m3dV{-1, 2, 0}), 1e-5f);
  EXPECT_EQ(c.RayCast({0, 2, 0}, {1, 0, 0}, 10, &p, &d), 2);  // from the axis, across it
  EXPECT_EQ(d, 0.0f);
  EXPECT_VEC_NEAR(p, (m3dV{0, 2, 0}), 0.0f);
  EXPECT_EQ(c.RayCast({-5, 2, 3}, {1, 0, 0}, 10, &p, &d), 0);

  // The reported distance is where the path meets the capsule body itself
  // (the swept radius only widens the reach test).
  ASSERT_TRUE(c.SweepSphere({-5, 2, 0}, {1, 0, 0}, 10, 0.5f, &p, &d));
  EXPECT_NEAR(d, 4.0f, 1e-4f);
  EXPECT_VEC_NEAR(p, (m3dV{-1, 2, 0}), 1e-4f);
  EXPECT_FALSE(c.SweepSphere({-5, 2, 3}, {1, 0, 0}, 10, 0.5f, &p, &d));
}

TEST(M3dCapsule, TriangleQuery) {
  m3dCAPSULE c;
  c.Set({0, 1, 0}, {0, 4, 0}, 1.5f);
  m3dV p;
  float d;
  EXPECT_NE(m3dCapsuleTriangleQuery(c, {-2, 0, -2}, {-2, 0, 2}, {2, 0, 0}, &p, &d), 0);
  EXPECT_EQ(m3dCapsuleTriangleQuery(c, {-2, -1, -2}, {-2, -1, 2}, {2, -1, 0}, &p, &d), 0);
  EXPECT_EQ(m3dCapsuleTriangleQuery(c, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, &p, &d), 0);  // degenerate
}

TEST(M3dCapsule, MeasuresAndFrame) {
  m3dCAPSULE c;
  c.Set({1, 1, 1}, {1, 1, 1}, 0.5f);
  EXPECT_FLOAT_EQ(c.GetLength(), 1.0f);
  c.Set({0, 0, 0}, {0, 4, 0}, 1);
  m3dSPHERE s;
  c.GetBoundingSphere(s);
  EXPECT_VEC_NEAR(s.center, (m3dV{0, 2, 0}), 0.0f);
  EXPECT_FLOAT_EQ(s.radius, 3.0f);
  m3dV size;
  c.GetBoxSize(size);
  EXPECT_VEC_NEAR(size, (m3dV{2, 2, 6}), 0.0f);
  m3dMATRIX m;
  c.GetMatrix(m);  // vertical: the second fallback gives X = (+-1, 0, 0)
  EXPECT_NEAR(std::fabs(m.m[0][0]), 1.0f, 1e-6f);
  EXPECT_VEC_NEAR(m.GetRow(2), (m3dV{0, 1, 0}), 1e-6f);
  EXPECT_VEC_NEAR(m3dCross(m.GetRow(2), m.GetRow(0)), m.GetRow(1), 1e-6f);
  EXPECT_VEC_NEAR(m.GetRow(3), (m3dV{0, 2, 0}), 0.0f);
}
