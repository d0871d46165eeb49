#include "common/m3d/bv/m3d_sphere.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dSphere, RayCastInsideSurfaceAndMiss) {
  m3dSPHERE s{{0, 0, 0}, 1};
  m3dV hit;
  float d = -1;
  EXPECT_EQ(s.RayCast({0.5f, 0, 0}, {1, 0, 0}, 10, &hit, &d), 2);  // pointing away still inside
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(s.RayCast({-5, 0, 0}, {1, 0, 0}, 10, &hit, &d), 1);
  EXPECT_FLOAT_EQ(d, 4.0f);
  EXPECT_VEC_NEAR(hit, (m3dV{-1, 0, 0}), 1e-6f);
  EXPECT_EQ(s.RayCast({-5, 0, 0}, {1, 0, 0}, 3.9f, &hit, &d), 0);
  // A miss is no contact (not the origin at distance zero).
  EXPECT_EQ(s.RayCast({-5, 3, 0}, {1, 0, 0}, 10, &hit, &d), 0);
  EXPECT_EQ(s.RayCast({-5, 0, 0}, {-1, 0, 0}, 10, &hit, &d), 0);
  // On the surface pointing out: the near root is exactly 0, so the far root (0 too) wins.
  EXPECT_EQ(s.RayCast({1, 0, 0}, {1, 0, 0}, 10, &hit, &d), 1);
  EXPECT_EQ(d, 0.0f);
  float t;
  EXPECT_EQ(m3dRaySphereParam(s, {-5, 0, 0}, {2, 0, 0}, t), 1);
  EXPECT_FLOAT_EQ(t, 2.0f);  // in units of d
  EXPECT_EQ(m3dRaySphereParam(s, {0, 0, 0}, {1, 0, 0}, t), 1);
  EXPECT_FLOAT_EQ(t, 1.0f);  // from inside: the exit
}

TEST(M3dSphere, PointTriangleSweepAndPlane) {
  m3dSPHERE s{{0, 0, 0}, 2};
  m3dV pt;
  float d;
  EXPECT_EQ(s.PointQuery({0, 3, 0}, 2, &pt, &d), 1);
  EXPECT_FLOAT_EQ(d, 1.0f);
  EXPECT_VEC_NEAR(pt, (m3dV{0, 2, 0}), 1e-6f);
  EXPECT_EQ(s.PointQuery({0, 1, 0}, 0, &pt, &d), 2);
  EXPECT_EQ(s.PointQuery({0, 5, 0}, 2, &pt, &d), 0);
  EXPECT_EQ(s.PointQuery({0, 0, 0}, 0, &pt, &d), 2);
  EXPECT_VEC_NEAR(pt, s.center, 0.0f);

  // A triangle in the plane y = 1 crossing the sphere.
  EXPECT_EQ(s.TriangleQuery({-5, 1, -5}, {-5, 1, 5}, {5, 1, 0}, &pt, &d), 1);
  EXPECT_EQ(s.TriangleQuery({-5, 3, -5}, {-5, 3, 5}, {5, 3, 0}, &pt, &d), 0);

  m3dV c;
  ASSERT_TRUE(s.SweepSphere({-10, 0, 0}, {1, 0, 0}, 20, 1, &c, &d));
  EXPECT_NEAR(d, 7.0f, 1e-4f);
  EXPECT_VEC_NEAR(c, (m3dV{-2, 0, 0}), 1e-4f);
  EXPECT_FALSE(s.SweepSphere({-10, 5, 0}, {1, 0, 0}, 20, 1, &c, &d));

  EXPECT_EQ(s.ClassifyPlane({0, 2, 0}, {0, 1, 0}), 0);  // touching counts as crossing
  EXPECT_EQ(s.ClassifyPlane({0, -3, 0}, {0, 1, 0}), -1);
  EXPECT_EQ(s.ClassifyPlane({0, 3, 0}, {0, 1, 0}), 1);
}

TEST(M3dSphere, EqualityAndBoundingSpheres) {
  // A radius difference of exactly 0.00001 is equal, a centre difference of it is not.
  m3dSPHERE a{{0, 0, 0}, 0};
  EXPECT_TRUE(a.NearlyEqual({{0, 0, 0}, 0.00001f}));
  EXPECT_FALSE(a.NearlyEqual({{0.00001f, 0, 0}, 0}));
  EXPECT_FALSE(a.NearlyEqual({{0, 0, 0}, 0.0001f}));
  m3dSPHERE b;
  b.Copy(a);
  EXPECT_TRUE(b.NearlyEqual(a));

  m3dV one{3, 4, 5};
  m3dSphereFromPoints(b, &one, 1);
  EXPECT_FLOAT_EQ(b.radius, 0.0001f);
  m3dV sq[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  int i, j;
  m3dFarthestPair(sq, 4, i, j);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(j, 2);
  m3dSphereFromPoints(b, sq, 4);
  EXPECT_VEC_NEAR(b.center, (m3dV{0.5f, 0.5f, 0}), 1e-6f);
  EXPECT_NEAR(b.radius, std::sqrt(0.5f) + 0.0001f, 1e-6f);
}
