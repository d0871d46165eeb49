#include "common/m3d/m3d_solvers.h"

#include <cmath>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dSolvers, CirclesAndTwoBones) {
  float x, y;
  EXPECT_TRUE(m3dCircleIntersect2D(1, 1, 1, 0, x, y));
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.8660254f);
  EXPECT_FALSE(m3dCircleIntersect2D(1, 1, 3, 0, x, y));
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_TRUE(m3dCircleIntersect2D(1, 1, 0, 1, x, y));  // centre on the y axis: roles exchanged
  EXPECT_NEAR(y, 0.5f, 1e-6f);

  m3dV joint;
  ASSERT_TRUE(m3dTwoBoneJoint(1, 1, {0, 0, 0}, {0, std::sqrt(2.0f), 0}, {5, 0.7f, 0}, joint));
  EXPECT_NEAR(m3dLength(joint), 1.0f, 1e-5f);
  EXPECT_NEAR(m3dDist(joint, {0, std::sqrt(2.0f), 0}), 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(joint.x), 0.70710678f, 1e-5f);
  EXPECT_FALSE(m3dTwoBoneJoint(1, 1, {0, 0, 0}, {0, 5, 0}, {1, 0, 0}, joint));  // out of reach
  EXPECT_NEAR(m3dLength(joint), 1.0f, 1e-5f);
}

TEST(M3dSolvers, TurnTowardXZ) {
  m3dV out;
  EXPECT_FALSE(m3dTurnTowardXZ({0, 0, 1}, {1, 0, 0}, 30, out));
  EXPECT_NEAR(std::atan2(out.x, out.z) * 57.295776f, 30.0f, 0.01f);
  EXPECT_TRUE(m3dTurnTowardXZ({0, 0, 1}, {1, 0, 0}, 120, out));
  EXPECT_VEC_NEAR(out, (m3dV{1, 0, 0}), 1e-4f);
  EXPECT_TRUE(m3dTurnTowardXZ({0, 0, 1}, {-1, 0, 0}, 30, out));
  EXPECT_NEAR(std::atan2(out.x, out.z) * 57.295776f, -30.0f, 0.01f);
  EXPECT_FALSE(m3dTurnTowardXZ({0, 0, 2}, {0, 0, 3}, 30, out));  // already aligned: the target itself
  EXPECT_VEC_NEAR(out, (m3dV{0, 0, 3}), 0.0f);
}

TEST(M3dSolvers, SearchesRingsNormalsAndStream) {
  auto line = [](float x, void *) { return x - 0.3f; };
  float lo, hi;
  ASSERT_TRUE(m3dBisectRoot(line, nullptr, 0, 1, 0.01f, lo, hi));
  EXPECT_LE(hi - lo, 0.01f);
  EXPECT_LE(lo, 0.3f);
  EXPECT_GE(hi, 0.3f);
  EXPECT_FALSE(m3dBisectRoot(line, nullptr, 0.5f, 1, 0.01f, lo, hi));
  auto bowl = [](float x, void *) { return (x - 2) * (x - 2); };
  m3dGoldenSectionMin(bowl, nullptr, -5, 5, 0.001f, lo, hi);
  EXPECT_NEAR((lo + hi) * 0.5f, 2.0f, 0.002f);

  m3dV ring[4];
  m3dRingPoints({1, 1, 1}, {0, 1, 0}, 2, 4, ring);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(m3dDist(ring[i], {1, 1, 1}), 2.0f, 1e-3f);
    EXPECT_NEAR(ring[i].y, 1.0f, 1e-5f);
    EXPECT_NEAR(m3dDot(ring[i] - m3dV{1, 1, 1}, ring[(i + 1) % 4] - m3dV{1, 1, 1}), 0.0f, 2e-3f);  // quarter turns
  }
  const m3dV tri[3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
  m3dV n;
  EXPECT_FLOAT_EQ(m3dTriangleNormal(tri, n), 4.0f);
  EXPECT_VEC_NEAR(n, (m3dV{0, 0, 1}), 1e-6f);

  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  m3dStreamWriteVecFloat(w, {1, 2, 3}, 4);
  ASSERT_EQ(w.GetSize(), 16);
  apMEM_STREAM r(w.GetBuffer(), 16, apSTREAM_READ);
  m3dV v;
  float f;
  m3dStreamReadVecFloat(r, v, f);
  EXPECT_VEC_NEAR(v, (m3dV{1, 2, 3}), 0.0f);
  EXPECT_EQ(f, 4.0f);
}
