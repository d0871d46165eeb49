// Quaternions: product order, matrix conversions in both branches, powers,
// axis-angle, slerp and frame changes.
#include "common/m3d/m3d_quat.h"

#include "common/m3d/m3d_matrix.h"
#include "m3d_test_util.h"

TEST(M3dQuat, ProductRotatesByRightOperandFirst) {
  m3dQUAT qx, qy, q;
  m3dQUAT::FromAngleXDeg(qx, 90);
  m3dQUAT::FromAngleYDeg(qy, 90);
  m3dQUAT::Mul(qx, qy, q);
  m3dV v;
  m3dQUAT::RotateVec(q, {0, 0, 1}, v);
  EXPECT_TRUE(VecNear(v, {1, 0, 0}));
  // M(a (x) b) = M(b) x M(a).
  m3dMATRIX mq, mx, my, want;
  q.ToMatrix(mq);
  qx.ToMatrix(mx);
  qy.ToMatrix(my);
  m3dMatrixMul(my, mx, want);
  EXPECT_TRUE(MatNear(mq, want));
  // Aliasing output with either operand.
  m3dQUAT a = qx;
  m3dQUAT::Mul(a, qy, a);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(a, q, 1e-7f));
  m3dQUAT b = qy;
  m3dQUAT::Mul(qx, b, b);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(b, q, 1e-7f));
}

TEST(M3dQuat, RotateVecMatchesMatrixAndInverse) {
  m3dQUAT q = QuatAbout(73, {1, -2, 0.5f});
  m3dMATRIX m;
  q.ToMatrix(m);
  const m3dV v{0.3f, -4, 2};
  m3dV r, back;
  m3dQUAT::RotateVec(q, v, r);
  EXPECT_TRUE(VecNear(r, m.TransformDir(v), 1e-5f));
  q.InverseRotateVec(r, back);
  EXPECT_TRUE(VecNear(back, v, 1e-5f));
  // A non-unit quaternion still gives a rotation matrix.
  m3dQUAT q3 = {q.w * 3, q.x * 3, q.y * 3, q.z * 3};
  m3dMATRIX m3;
  q3.ToMatrix(m3);
  EXPECT_TRUE(MatNear(m3, m, 1e-5f));
}

TEST(M3dQuat, FromMatrixBranches) {
  struct Case {
    const char *name;
    m3dQUAT q;
  } cases[] = {
      {"trace branch", QuatAbout(40, {1, 2, 3})},
      {"180 about X", {0, 1, 0, 0}},
      {"180 about Y", {0, 0, 1, 0}},
      {"180 about Z", {0, 0, 0, 1}},
      {"near 180 about a diagonal", QuatAbout(179.9f, {1, 1, 0})},
  };
  for (const Case &c : cases) {
    m3dMATRIX m;
    c.q.ToMatrix(m);
    m3dQUAT back;
    m3dQUAT::FromMatrix(back, m);
    EXPECT_TRUE(QuatSameRotation(back, c.q, 1e-4f)) << c.name;
    // Scale removed first by the normalising form.
    m3dMATRIX s = m;
    s.Scale(3, 3, 3, 1);
    m3dQUAT fromScaled;
    m3dQUAT::FromMatrixNormalized(fromScaled, s);
    EXPECT_TRUE(QuatSameRotation(fromScaled, back, 1e-5f)) << c.name;
  }
  // 180 about X comes out with x positive: the i = 0 branch.
  m3dMATRIX m;
  m.SetRotationXDeg(180);
  m3dQUAT q;
  m3dQUAT::FromMatrix(q, m);
  EXPECT_NEAR(q.x, 1.0f, 1e-6f);
  EXPECT_NEAR(q.w, 0.0f, 1e-6f);
}

TEST(M3dQuat, PowersAndAxisAngle) {
  m3dQUAT q = QuatAbout(120, {0, 0, 1});
  m3dQUAT h = q;
  h.ScaleAngle(0.5f);
  EXPECT_TRUE(QuatSameRotation(h, QuatAbout(60, {0, 0, 1})));
  m3dQUAT id;
  id.SetIdentity();
  id.ScaleAngle(7.0f);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(id, {1, 0, 0, 0}, 1e-7f));

  m3dQUAT a = QuatAbout(30, {0, 1, 0}), b = QuatAbout(50, {0, 1, 0}), p;
  m3dQUAT::MulPow(a, b, 0.25f, p);
  EXPECT_TRUE(QuatSameRotation(p, QuatAbout(20, {0, 1, 0})));

  struct Case {
    m3dQUAT q;
    float deg;
    m3dV axis;
    bool ok;
  } cases[] = {
      {QuatAbout(90, {1, 0, 0}), 90, {1, 0, 0}, true},
      {{1, 0, 0, 0}, 0, {0, 1, 0}, false},
      {{-1, 0, 0, 0}, 360, {0, 1, 0}, false},
  };
  for (const Case &c : cases) {
    float deg;
    m3dV axis;
    EXPECT_EQ(c.q.ToAxisAngleDeg(deg, axis), c.ok);
    EXPECT_NEAR(deg, c.deg, 1e-3f);
    EXPECT_TRUE(VecNear(axis, c.axis));
  }
}

TEST(M3dQuat, NormalizeInvertAndMulInverse) {
  m3dQUAT q = {2, 0, 0, 0};
  q.Normalize();
  EXPECT_TRUE(m3dQUAT::NearlyEqual(q, {1, 0, 0, 0}, 1e-7f));
  m3dQUAT tiny = {1e-7f, 0, 2e-7f, 0};
  tiny.Invert();  // too short to normalise: only the vector part flips
  EXPECT_TRUE(m3dQUAT::NearlyEqual(tiny, {1e-7f, 0, -2e-7f, 0}, 1e-12f));
  m3dQUAT a = QuatAbout(70, {1, 1, 0}), b = QuatAbout(20, {0, 1, 1}), ab, back;
  m3dQUAT::Mul(a, b, ab);
  m3dQUAT::MulInverse(ab, b, back);
  EXPECT_TRUE(QuatSameRotation(back, a));
  m3dQUAT n;
  m3dQUAT{0, 3, 0, 4}.GetNormalized(n);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(n, {0, 0.6f, 0, 0.8f}, 1e-6f));
}

TEST(M3dQuat, Slerp) {
  m3dQUAT a = QuatAbout(10, {0, 1, 0}), b = QuatAbout(90, {0, 1, 0}), out;
  m3dQUAT::Slerp(a, b, 0.5f, out);
  EXPECT_TRUE(QuatSameRotation(out, QuatAbout(50, {0, 1, 0})));
  // The opposite sign of the same rotation takes the short way.
  m3dQUAT nb = {-b.w, -b.x, -b.y, -b.z};
  m3dQUAT::Slerp(a, nb, 0.5f, out);
  EXPECT_TRUE(QuatSameRotation(out, QuatAbout(50, {0, 1, 0})));
  // q against -q: flipped, then the linear branch returns q.
  m3dQUAT::Slerp(a, {-a.w, -a.x, -a.y, -a.z}, 0.5f, out);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(out, a, 1e-6f));
  m3dQUAT::Slerp(a, a, 0.0f, out);
  EXPECT_EQ(out.w, a.w);
  EXPECT_EQ(out.y, a.y);
}

TEST(M3dQuat, TransformRotationAndRotateQuat) {
  m3dQUAT r = QuatAbout(30, {1, 0, 0}), out;
  m3dQUAT::TransformRotation({1, 0, 0, 5e-7f}, r, out);
  EXPECT_EQ(out.w, r.w);
  EXPECT_EQ(out.x, r.x);
  // Turning the frame by 90 about Y turns an X rotation into a Z rotation
  // (the X axis maps to -Z).
  m3dQUAT::TransformRotation(QuatAbout(90, {0, 1, 0}), r, out);
  EXPECT_TRUE(QuatSameRotation(out, QuatAbout(30, {0, 0, -1})));

  m3dMATRIX m;
  m.SetScaleMatrix(2, 2, 2);
  m.RotateYDeg(45, 2);
  m.Translate(1, 2, 3, 0);
  m3dQUAT q = QuatAbout(90, {0, 0, 1});
  m3dMATRIX set = m;
  set.RotateQuat(q, 0);
  m3dMATRIX want;
  q.ToMatrix(want);
  want.Translate(1, 2, 3, 0);
  EXPECT_TRUE(MatNear(set, want));

  m3dQUAT ry = QuatAbout(45, {0, 1, 0});
  m3dMATRIX k1 = m, k2 = m, mq, mr, w1, w2;
  k1.RotateQuat(q, 1);
  k2.RotateQuat(q, 2);
  q.ToMatrix(mq);
  ry.ToMatrix(mr);
  m3dMatrixMul(mr, mq, w1);  // q after the existing rotation
  m3dMatrixMul(mq, mr, w2);  // q before it
  w1.Translate(1, 2, 3, 0);
  w2.Translate(1, 2, 3, 0);
  EXPECT_TRUE(MatNear(k1, w1));
  EXPECT_TRUE(MatNear(k2, w2));
}

TEST(M3dQuat, IdentityAndValidity) {
  EXPECT_TRUE(m3dQUAT({-1, 0, 0, 0}).IsIdentity(1e-6f));
  EXPECT_TRUE(m3dQUAT({1, 0.1f, 0, 0}).IsIdentity(1e-6f));  // |1 - w| passes
  EXPECT_FALSE(m3dQUAT({0.9f, 0.1f, 0, 0}).IsIdentity(1e-6f));
  EXPECT_TRUE(m3dQUAT({1.0000005f, 0, 0, 0}).HasValidW());
  EXPECT_FALSE(m3dQUAT({1.00001f, 0, 0, 0}).HasValidW());
  m3dQUAT s;
  m3dQUAT::AddScaled({1, 2, 3, 4}, {1, 1, 1, 1}, -2, s);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(s, {-1, 0, 1, 2}, 1e-7f));
}
