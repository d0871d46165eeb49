// Dual quaternions: matrix round trips, point transforms, inverse,
// orthogonalisation and blending.
#include "common/m3d/m3d_dual_quat.h"

#include "common/m3d/m3d_matrix.h"
#include "m3d_test_util.h"

TEST(M3dDualQuat, PureTranslation) {
  m3dMATRIX t;
  t.SetTranslationMatrix(1, 2, 3);
  m3dDUAL_QUAT dq;
  dq.FromMatrix(t);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(dq.real, {1, 0, 0, 0}, 1e-7f));
  EXPECT_TRUE(m3dQUAT::NearlyEqual(dq.dual, {0, 0.5f, 1, 1.5f}, 1e-7f));
  m3dMATRIX back;
  dq.ToMatrix(back);
  EXPECT_TRUE(MatNear(back, t));
}

TEST(M3dDualQuat, RigidRoundTripPointsAndInverse) {
  m3dMATRIX m;
  m.SetRotationEulerDeg(25, -60, 130);
  m.Translate(4, -1, 7, 2);
  m3dDUAL_QUAT dq;
  dq.FromMatrix(m);
  m3dMATRIX back;
  dq.ToMatrix(back);
  EXPECT_TRUE(MatNear(back, m, 1e-5f));
  const m3dV p{0.5f, 2, -3};
  m3dV out;
  dq.TransformPoint(p, out);
  EXPECT_TRUE(VecNear(out, m.TransformPoint(p), 1e-5f));

  m3dDUAL_QUAT inv = dq;
  inv.Invert();
  m3dV home;
  inv.TransformPoint(out, home);
  EXPECT_TRUE(VecNear(home, p, 1e-4f));

  // Scaling both parts leaves the normalised pair (and its transform) alone.
  m3dDUAL_QUAT big = {{dq.real.w * 2, dq.real.x * 2, dq.real.y * 2, dq.real.z * 2},
                      {dq.dual.w * 2, dq.dual.x * 2, dq.dual.y * 2, dq.dual.z * 2}};
  m3dDUAL_QUAT n;
  EXPECT_NEAR(big.NormalizedTo(n), 2, 1e-5f);
  EXPECT_NEAR(m3dQuatDot(n.real, n.real), 1, 1e-5f);
  EXPECT_EQ(n.dual.x, big.dual.x);
  big.Normalize();
  EXPECT_TRUE(m3dQUAT::NearlyEqual(big.real, dq.real, 1e-6f));
  EXPECT_TRUE(m3dQUAT::NearlyEqual(big.dual, dq.dual, 1e-6f));
}

TEST(M3dDualQuat, OrthogonalizeAndBlend) {
  m3dDUAL_QUAT dq = {{1, 0, 0, 0}, {0.3f, 1, 2, 3}};
  EXPECT_FLOAT_EQ(dq.OrthogonalizeDual(), 3);
  EXPECT_NEAR(m3dQuatDot(dq.real, dq.dual), 0, 1e-7f);

  m3dMATRIX a, b;
  a.SetTranslationMatrix(2, 0, 0);
  b.SetTranslationMatrix(0, 4, 0);
  m3dDUAL_QUAT pairs[2];
  pairs[0].FromMatrix(a);
  pairs[1].FromMatrix(b);
  const float one[1] = {1};
  m3dDUAL_QUAT out;
  m3dDualQuatBlend(1, one, pairs, out);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(out.dual, pairs[0].dual, 1e-9f));
  const float halves[2] = {0.5f, 0.5f};
  m3dDualQuatBlend(2, halves, pairs, out);
  m3dMATRIX mid;
  out.ToMatrix(mid);
  EXPECT_TRUE(VecNear(mid.GetTranslation(), {1, 2, 0}));
  const float heavy[2] = {1, 1};  // weights not summing to 1: not unit
  m3dDualQuatBlend(2, heavy, pairs, out);
  EXPECT_NEAR(out.real.w, 2, 1e-6f);
}
