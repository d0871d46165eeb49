// Euler angles: each convention against its matrix product, read-back, the
// gimbal cases and view angles.
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "m3d_test_util.h"

namespace {
m3dMATRIX Rot(int axis, float deg) {
  m3dMATRIX m;
  if (axis == 0) m.SetRotationXDeg(deg);
  if (axis == 1) m.SetRotationYDeg(deg);
  if (axis == 2) m.SetRotationZDeg(deg);
  return m;
}
m3dMATRIX Mul(const m3dMATRIX &a, const m3dMATRIX &b) {
  m3dMATRIX o;
  m3dMatrixMul(a, b, o);
  return o;
}
}  // namespace

TEST(M3dEuler, ComposeTransformAndReadBack) {
  m3dMATRIX m;
  EXPECT_TRUE(m.SetPosAnglesScaleDeg(0, 0, 0, 0, 90, 0, 1, 1, 1));
  EXPECT_TRUE(VecNear(m.TransformDir({0, 0, 1}), {1, 0, 0}));
  EXPECT_FALSE(m.SetPosAnglesScaleDeg(1, 2, 3, 0, 0, 0, 1, 0.004f, 1));
  EXPECT_NEAR(m.m[1][1], 0.004f, 1e-7f);  // written anyway
  EXPECT_TRUE(VecNear(m.GetTranslation(), {1, 2, 3}));

  // S x Rx x Ry x Rz x T.
  m.SetPosAnglesScaleDeg(4, 5, 6, 20, -35, 110, 2, 3, 4);
  m3dMATRIX s, t;
  s.SetScaleMatrix(2, 3, 4);
  t.SetTranslationMatrix(4, 5, 6);
  m3dMATRIX want = Mul(Mul(Mul(Mul(s, Rot(0, 20)), Rot(1, -35)), Rot(2, 110)), t);
  EXPECT_TRUE(MatNear(m, want, 1e-5f));

  struct Case {
    m3dV in, out;
  } cases[] = {
      {{20, -35, 110}, {20, -35, 110}},
      {{-170, 80, 5}, {-170, 80, 5}},
      {{30, 90, 0}, {0, 90, -30}},  // gimbal: X folds into Z
  };
  for (const Case &c : cases) {
    m.SetPosAnglesScaleDeg(0, 0, 0, c.in.x, c.in.y, c.in.z, 2, 3, 4);
    float x, y, z;
    m.GetAnglesDeg(x, y, z);
    EXPECT_TRUE(VecNear({x, y, z}, c.out, 2e-3f)) << c.in.x << " " << c.in.y << " " << c.in.z;
  }
  m.SetPosAnglesScaleDeg(0, 0, 0, 20, -35, 110, 2, 3, 4);
  float x, y, z;
  m.GetAnglesDegOrthonormal(x, y, z);
  EXPECT_FALSE(VecNear({x, y, z}, {20, -35, 110}, 1e-2f));  // scale not removed
}

TEST(M3dEuler, QuaternionConventions) {
  // FromEulerDeg is Rx x Rz x Ry; FromYawPitchRollDeg is Rz x Rx x Ry.
  const m3dV ang{30, 40, 50};
  m3dQUAT q;
  m3dMATRIX qm;
  m3dQUAT::FromEulerDeg(q, ang);
  q.ToMatrix(qm);
  EXPECT_TRUE(MatNear(qm, Mul(Mul(Rot(0, 30), Rot(2, 50)), Rot(1, 40))));
  m3dMATRIX se;
  se.SetRotationEulerDeg(30, 40, 50);
  EXPECT_TRUE(MatNear(se, qm));
  m3dV back;
  q.ToAnglesDeg(back);
  EXPECT_TRUE(VecNear(back, ang, 1e-3f));

  m3dQUAT::FromYawPitchRollDeg(q, ang);
  q.ToMatrix(qm);
  EXPECT_TRUE(MatNear(qm, Mul(Mul(Rot(2, 50), Rot(0, 30)), Rot(1, 40))));
  q.ToYawPitchRollDeg(back);
  EXPECT_TRUE(VecNear(back, ang, 1e-3f));

  // Gimbal cases of both read-backs.
  m3dQUAT::FromEulerDeg(q, {0, 25, 90});
  q.ToAnglesDeg(back);
  EXPECT_NEAR(back.z, 90, 1e-3f);
  EXPECT_EQ(back.x, 0);
  EXPECT_NEAR(back.y, 25, 1e-2f);
  m3dQUAT::FromYawPitchRollDeg(q, {90, 0, 0});
  q.ToYawPitchRollDeg(back);
  EXPECT_NEAR(back.x, 90, 1e-3f);
  EXPECT_EQ(back.z, 0);

  // Ordered angles: order 0 is Rz x Ry x Rx, order 1 equals yaw-pitch-roll.
  m3dQUAT o;
  m3dQUAT::FromAnglesOrderedDeg(o, 30, 40, 50, 0);
  o.ToMatrix(qm);
  EXPECT_TRUE(MatNear(qm, Mul(Mul(Rot(2, 50), Rot(1, 40)), Rot(0, 30))));
  m3dQUAT::FromAnglesOrderedDeg(o, 30, 40, 50, 1);
  m3dQUAT ypr;
  m3dQUAT::FromYawPitchRollDeg(ypr, {30, 40, 50});
  EXPECT_TRUE(QuatSameRotation(o, ypr));
  const m3dQUAT keep = o;
  m3dQUAT::FromAnglesOrderedDeg(o, 1, 2, 3, 2);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(o, keep, 1e-9f));
}

TEST(M3dEuler, ViewAngles) {
  m3dV out;
  m3dQUAT id{1, 0, 0, 0};
  EXPECT_TRUE(VecNear(m3dQUAT::ToViewAnglesDeg(out, id), {0, 0, 0}));
  // Upright orientations rebuild through yaw-pitch-roll.
  const m3dV upright[] = {{20, 30, 10}, {-40, -120, 60}, {0, 170, -30}};
  for (const m3dV &a : upright) {
    m3dQUAT q, back;
    m3dQUAT::FromYawPitchRollDeg(q, a);
    m3dQUAT::ToViewAnglesDeg(out, q);
    EXPECT_TRUE(VecNear(out, a, 2e-2f)) << a.x << " " << a.y << " " << a.z;
    m3dQUAT::FromYawPitchRollDeg(back, out);
    EXPECT_TRUE(QuatSameRotation(back, q, 1e-4f));
  }
  // Straight down (pitch 90): no roll, yaw from the right vector.
  m3dQUAT q;
  m3dQUAT::FromYawPitchRollDeg(q, {90, 30, 0});
  m3dQUAT::ToViewAnglesDeg(out, q);
  EXPECT_NEAR(out.x, 90, 1e-3f);
  EXPECT_EQ(out.z, 0);
  // Upside down: pitch beyond 90 and roll from the downward reference.
  m3dQUAT::FromYawPitchRollDeg(q, {20, 30, 150});
  m3dQUAT::ToViewAnglesDeg(out, q);
  EXPECT_GT(std::fabs(out.x), 90);
  m3dQUAT back;
  m3dQUAT::FromYawPitchRollDeg(back, {out.x, out.y, out.z - 180});
  EXPECT_TRUE(QuatSameRotation(back, q, 1e-3f));
}
