// Vector helpers: angles, range mapping, motion, limits, bases,
// perpendiculars, reflections, spherical angles and nearest points.
#include "common/m3d/m3d_vec_helpers.h"

#include "m3d_test_util.h"

TEST(M3dVecHelpers, UnsignedAngles) {
  struct Case {
    m3dV a, b;
    float deg;
  } cases[] = {
      {{0, 0, 0}, {1, 2, 3}, 0}, {{1, 0, 0}, {-1, 0, 0}, 180}, {{2, 0, 0}, {5, 0, 0}, 0}, {{1, 0, 0}, {0, 3, 0}, 90},
  };
  for (const Case &c : cases) EXPECT_NEAR(m3dV::AngleDeg(c.a, c.b), c.deg, 1e-4f);
  EXPECT_NEAR(m3dV::AngleDegUnit({1, 0, 0}, {1.0000001f, 0, 0}), 0, 1e-4f);  // clamped before acos
}

TEST(M3dVecHelpers, SignedAngles) {
  EXPECT_NEAR(m3dSignedAngleXZDeg({0, 0, 1}, {1, 0, 0}), 90, 1e-4f);
  EXPECT_NEAR(m3dSignedAngleXZDeg({1, 0, 0}, {0, 0, 1}), -90, 1e-4f);
  EXPECT_EQ(m3dSignedAngleXZDeg({0, 1, 0}, {0, 5, 0}), 0);
  EXPECT_EQ(m3dCosAngleXZ({0, 1, 0}, {1, 0, 0}), 1);
  EXPECT_NEAR(m3dSignedAngleXYDeg({1, 0, 0}, {0, 1, 0}), 90, 1e-4f);
  EXPECT_NEAR(m3dSignedAngleYZDeg({0, 1, 0}, {0, 0, 1}), 90, 1e-4f);
  EXPECT_NEAR(m3dSignedAngle2DDeg({0, 1}, {1, 0}), 90, 1e-4f);
  EXPECT_NEAR(m3dSignedAngleDeg({0, 0, -1}, {1, 0, 0}, {0, 1, 0}), -90, 1e-4f);
  EXPECT_NEAR(m3dSignedAngleInPlaneDeg({1, 5, 0}, {0, -3, 1}, {0, 1, 0}), -90, 1e-4f);

  float out = 123;
  EXPECT_FALSE(m3dSignedAngleAroundAxisDeg({1, 0, 0}, {0, 0, 1}, {0, 1.00001f, 0}, out));
  EXPECT_EQ(out, 123);
  EXPECT_TRUE(m3dSignedAngleAroundAxisDeg({1, 0, 0}, {0, 0, 1}, {0, 1.000001f, 0}, out));
  EXPECT_NEAR(out, -90, 1e-3f);
  EXPECT_FALSE(m3dSignedAngleAroundAxisDeg({0, 2, 0}, {0, 0, 1}, {0, 1, 0}, out));

  // Around a line: R in Q's half-plane is 0; a quarter turn by the right-hand rule is +90.
  const m3dV p{1, 1, 1}, d{0, 1, 0};
  EXPECT_NEAR(m3dAngleAroundLineDeg(p, d, p + m3dV{1, 0, 0}, p + m3dV{3, 7, 0}), 0, 1e-4f);
  EXPECT_NEAR(m3dAngleAroundLineDeg(p, d, p + m3dV{0, 0, 1}, p + m3dV{1, 0, 0}), 90, 1e-4f);
  EXPECT_NEAR(m3dAngleAroundLineDeg(p, d, p + m3dV{0, 0, 1}, p + m3dV{0, 0, -1}), 180, 1e-4f);
}

TEST(M3dVecHelpers, RangeMapping) {
  const m3dV a{1, 0, 0}, b{0, 0, 0};
  struct Case {
    float ra, rb, t;
    m3dV want, wantClamped;
  } cases[] = {
      {0, 5e-7f, 2.5e-7f, a, {0.5f, 0, 0}},  // near-empty range: a, clamped form the mean
      {5, 5, 7, a, b},
      {10, 0, 10, a, a},
      {10, 0, 0, b, b},
      {10, 0, 20, {2, 0, 0}, a},       // extrapolates beyond a
      {0, 10, -5, {1.5f, 0, 0}, a},    // below both: the end at the smaller
      {0, 10, 2.5f, {0.75f, 0, 0}, {0.75f, 0, 0}},
  };
  for (const Case &c : cases) {
    m3dV out;
    m3dV::LerpByRange(a, b, c.ra, c.rb, c.t, out);
    EXPECT_TRUE(VecNear(out, c.want)) << c.ra << " " << c.rb << " " << c.t;
    m3dV::LerpByRangeClamped(a, b, c.ra, c.rb, c.t, out);
    EXPECT_TRUE(VecNear(out, c.wantClamped)) << c.ra << " " << c.rb << " " << c.t;
  }
  m3dV out;
  m3dRotateTowardsByRange({1, 0, 0}, {0, 0, 5}, 0, 1, 0.5f, out);
  EXPECT_TRUE(VecNear(out, m3dNormalized({1, 0, 1})));
  m3dRotateTowardsByRange({1, 0, 0}, {-1, 0, 0}, 0, 1, 0.5f, out);  // parallel: a unchanged
  EXPECT_TRUE(VecNear(out, {1, 0, 0}));
  EXPECT_NEAR(m3dLerpByRangeScalar(1, 3, 10, 0, 2.5f), 2.5f, 1e-6f);
  EXPECT_NEAR(m3dLerpByRangeScalar(1, 3, 4, 4, 100), 2, 1e-6f);
}

TEST(M3dVecHelpers, Motion) {
  m3dV out;
  EXPECT_FALSE(m3dV::MoveTowards({0, 0, 0}, {10, 0, 0}, -1, out));
  EXPECT_TRUE(VecNear(out, {0, 0, 0}));
  EXPECT_TRUE(m3dV::MoveTowards({0, 0, 0}, {0, 0, 0.00005f}, -1, out));
  EXPECT_TRUE(m3dV::MoveTowards({0, 0, 0}, {10, 0, 0}, 50, out));
  EXPECT_EQ(out, (m3dV{10, 0, 0}));
  EXPECT_FALSE(m3dV::MoveTowards({0, 0, 0}, {10, 0, 0}, 4, out));
  EXPECT_TRUE(VecNear(out, {4, 0, 0}));
  m3dV to{0, 3, 0};
  EXPECT_FALSE(m3dV::MoveTowardsInto({0, 0, 0}, to, 1));
  EXPECT_TRUE(VecNear(to, {0, 1, 0}));

  // Opposite directions turn about the reference axis; a near-aligned target
  // is reached at once.
  EXPECT_FALSE(m3dV::RotateTowards({0, 0, 1}, {0, 0, -1}, 90, out));
  EXPECT_NEAR(m3dLength(out), 1, 1e-5f);
  EXPECT_NEAR(m3dV::AngleDeg(out, {0, 0, 1}), 90, 1e-3f);
  EXPECT_NEAR(out.y, 0, 1e-5f);  // turned about +Y, not tilted
  const m3dV target{std::sin(0.05f * M3D_DEG2RAD), 0, std::cos(0.05f * M3D_DEG2RAD)};
  EXPECT_TRUE(m3dV::RotateTowards({0, 0, 2}, target, 0.001f, out));
  EXPECT_TRUE(VecNear(out, target));
  EXPECT_FALSE(m3dV::RotateTowards({1, 0, 0}, {0, 5, 0}, 30, out));
  EXPECT_TRUE(VecNear(out, {std::cos(30 * M3D_DEG2RAD), std::sin(30 * M3D_DEG2RAD), 0}));
  EXPECT_TRUE(m3dV::RotateTowards({1, 0, 0}, {0, 5, 0}, 200, out));
  EXPECT_TRUE(VecNear(out, {0, 1, 0}));
}

TEST(M3dVecHelpers, LimitsAndArrays) {
  m3dV out;
  m3dClampLength(out, {3, 0, 4}, 2.5f);
  EXPECT_TRUE(VecNear(out, {1.5f, 0, 2}));
  m3dClampLength(out, {3, 0, 4}, 6);
  EXPECT_TRUE(VecNear(out, {3, 0, 4}));
  m3dClampComponents(out, {3, -7, 1}, -2);  // a negative limit acts as its magnitude
  EXPECT_TRUE(VecNear(out, {2, -2, 1}));
  m3dV arr[3] = {{0, 0, 0}, {0, 0, 2}, {1e-7f, 0, 0}};
  m3dV arr2[3] = {arr[0], arr[1], arr[2]};
  m3dNormalizeArray(3, arr);
  m3dNormalizeArraySafe(3, arr2);
  EXPECT_TRUE(VecNear(arr[0], {0, 1, 0}));
  EXPECT_TRUE(VecNear(arr[1], {0, 0, 1}));
  EXPECT_TRUE(VecNear(arr[2], {0, 1, 0}));
  EXPECT_TRUE(VecNear(arr2[0], {0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(arr2[1], {0, 0, 1}));
  EXPECT_TRUE(VecNear(arr2[2], {1e-7f, 0, 0}, 0));
}

TEST(M3dVecHelpers, Decomposition) {
  float s, t;
  m3dDecompose({1, 0, 0}, {0, 0, 1}, {2, 5, 3}, s, t);
  EXPECT_NEAR(s, 2, 1e-6f);
  EXPECT_NEAR(t, 3, 1e-6f);
  m3dDecompose({1, 1, 0}, {0, 1, 1}, {2, 5, 3}, s, t);  // solved in the YZ plane
  EXPECT_NEAR(s, 2, 1e-5f);
  EXPECT_NEAR(t, 3, 1e-5f);
  // Parallel basis: s a is the projection of c onto a.
  m3dDecompose({2, 0, 0}, {4, 0, 0}, {4, 1, 0}, s, t);
  EXPECT_NEAR(s, 2, 1e-6f);
  EXPECT_EQ(t, 0);
  m3dDecompose({0, 0, 0}, {0, 0, 0}, {4, 1, 0}, s, t);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(t, 0);
  s = t = 9;
  EXPECT_FALSE(m3dDecomposeXZ({1, 0, 0}, {2, 5, 0}, {1, 1, 1}, s, t));
  EXPECT_EQ(s, 9);
  EXPECT_TRUE(m3dDecomposeXZ({1, 0, 1}, {1, 0, -1}, {3, 0, 1}, s, t));
  EXPECT_NEAR(s, 2, 1e-6f);
  EXPECT_NEAR(t, 1, 1e-6f);
}

TEST(M3dVecHelpers, PerpendicularsAndReflections) {
  struct Case {
    m3dV v, perp;
  } cases[] = {{{0, 0, 5}, {0, -1, 0}}, {{3, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 0}}};
  for (const Case &c : cases) {
    m3dV out;
    c.v.Perpendicular(out);
    EXPECT_TRUE(VecNear(out, c.perp));
  }
  m3dV u;
  m3dV{0, 1, 0}.UnitPerpendicular(u);
  EXPECT_TRUE(VecNear(u, {1, 0, 0}));
  m3dV{0.6f, 0.8f, 0}.UnitPerpendicular(u);
  EXPECT_NEAR(m3dDot(u, {0.6f, 0.8f, 0}), 0, 1e-6f);
  EXPECT_NEAR(m3dLength(u), 1, 1e-6f);
  m3dV2 p2;
  m3dPerpendicular2D({2, 0}, p2);
  EXPECT_EQ(p2, (m3dV2{-0.0f, 1}));
  m3dPerpendicular2D({0, 1e-7f}, p2);
  EXPECT_EQ(p2, (m3dV2{0, 0}));

  m3dV r;
  m3dReflectPoint({0, 1, 0}, {0, 1, 0}, {3, 4, 5}, r);
  EXPECT_TRUE(VecNear(r, {3, -2, 5}));
  m3dReflectVector({1, 0, 0}, {2, 3, 4}, r);
  EXPECT_TRUE(VecNear(r, {-2, 3, 4}));
  m3dV proj;
  EXPECT_NEAR(m3dProjectPointOnPlane({0, 1, 0}, {0, 1, 0}, {3, 4, 5}, proj), 3, 1e-6f);
  EXPECT_TRUE(VecNear(proj, {3, 1, 5}));
}

TEST(M3dVecHelpers, SphericalRoundTrip) {
  const m3dV dirs[] = {m3dNormalized({1, 1, 1}), m3dNormalized({-1, 0.2f, -3}), m3dNormalized({0.5f, -1, -0.1f}),
                       {-1, 0, 0}};
  for (const m3dV &d : dirs) {
    float polar, az;
    m3dDirToSpherical(d, polar, az);
    m3dV back;
    m3dSphericalToDir(2, polar, az, back);
    EXPECT_TRUE(VecNear(back, d * 2, 1e-4f)) << d.x << " " << d.y << " " << d.z;
  }
  float polar, az;
  m3dDirToSpherical({0, 1.0000001f, 0}, polar, az);  // rounding past 1 still gives the pole
  EXPECT_EQ(polar, 0);
}

TEST(M3dVecHelpers, NearestPoint) {
  const m3dV pts[] = {{5, 0, 0}, {0, 3, 0}, {0, -3, 0}};
  EXPECT_EQ(m3dFindNearestPoint(3, pts, {0, 0, 0}), 1);  // tie: the first wins
  EXPECT_EQ(m3dFindNearestPoint(0, pts, {0, 0, 0}), -1);
  const m3dV far[] = {{2000000, 0, 0}, {0, 3000000, 0}};
  EXPECT_EQ(m3dFindNearestPoint(2, far, {0, 0, 0}), -1);
}

TEST(M3dVecHelpers, PointAboutAxisAndPitchYaw) {
  m3dV out;
  m3dRotatePointAroundAxisDeg({1, 0, 0}, {0, 1, 0}, 90, {1, 5, 1}, out);
  EXPECT_TRUE(VecNear(out, {2, 5, 0}, 1e-4f));
  m3dRotatePointAroundAxisDeg({0, 0, 0}, {0, 1, 0}, -90, {0, 0, 1}, out);
  EXPECT_TRUE(VecNear(out, {-1, 0, 0}, 1e-4f));

  struct Case {
    m3dV a, b;
    float pitch, yaw;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, 0, 90},
      {{0, 0, 1}, {0, 1, 1}, 45, 0},
      {{0, 1, 0}, {1, 0, 3}, -90, 0},
      {{0, 0, 1}, {0, -1, 1}, -45, 0},
  };
  for (const Case &c : cases) {
    m3dPITCH_YAW py = m3dPitchYawBetweenDeg(c.a, c.b);
    EXPECT_NEAR(py.pitch, c.pitch, 1e-2f);
    EXPECT_NEAR(py.yaw, c.yaw, 1e-2f);
  }
}

TEST(M3dComparePoints, LexicographicWithUnorderedFallThrough) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CASE {
    m3dV a, b;
    int32_t expect;
  } cases[] = {
      {m3dV(0, 9, 9), m3dV(1, 0, 0), -1}, {m3dV(2, 0, 0), m3dV(1, 9, 9), 1}, {m3dV(1, 1, 0), m3dV(1, 2, 0), -1},
      {m3dV(1, 2, 3), m3dV(1, 2, 3), 0},  {m3dV(1, 2, 4), m3dV(1, 2, 3), 1}, {m3dV(nan, 1, 0), m3dV(0, 2, 0), -1},
      {m3dV(0, nan, 5), m3dV(0, 1, 4), 1}, {m3dV(0, 0, nan), m3dV(0, 0, 1), -1},
  };
  for (const CASE &c : cases) EXPECT_EQ(m3dComparePoints(c.a, c.b), c.expect) << c.a.x << "," << c.a.y << "," << c.a.z;
}
