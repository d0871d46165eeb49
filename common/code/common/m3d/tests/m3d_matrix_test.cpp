// Matrices: conventions, combine modes, inverse, scale handling and bulk
// transforms.
#include "common/m3d/m3d_matrix.h"

#include <cstring>

#include "common/m3d/m3d_sincos.h"
#include "m3d_test_util.h"

TEST(M3dSinCos, MatchesRunTimeOverManyTurns) {
  for (float a = -40.0f; a <= 40.0f; a += 0.0137f) {
    float s, c;
    m3dSinCos(s, c, a);
    EXPECT_NEAR(s, std::sin(a), 2e-6f) << a;
    EXPECT_NEAR(c, std::cos(a), 2e-6f) << a;
  }
  float s, c;
  EXPECT_EQ(m3dSinCos(s, c, 3.0f * 6.2831855f + 0.1f), 3);
  EXPECT_EQ(m3dSinCos(s, c, -3.5f * 6.2831855f - 0.01f), -4);  // nearest turn, away from zero
  // Angles too large for a turn count do not take the process down.
  m3dSinCos(s, c, 1e30f);
  m3dSinCos(s, c, NAN);
}

TEST(M3dMatrix, ElementaryRotationsFollowRowVectorConvention) {
  struct Case {
    int axis;
    m3dV in, out;
  } cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}},  // +Y turns towards +Z about X
      {1, {0, 0, 1}, {1, 0, 0}},  // +Z towards +X about Y
      {2, {1, 0, 0}, {0, 1, 0}},  // +X towards +Y about Z
  };
  for (const Case &c : cases) {
    m3dMATRIX m;
    if (c.axis == 0) m.SetRotationXDeg(90);
    if (c.axis == 1) m.SetRotationYDeg(90);
    if (c.axis == 2) m.SetRotationZDeg(90);
    EXPECT_TRUE(VecNear(m.TransformDir(c.in), c.out)) << "axis " << c.axis;
    // The same rotation as the quaternion about that axis.
    m3dQUAT q;
    m3dV axis{0, 0, 0};
    axis[c.axis] = 1;
    m3dQUAT::FromAxisAngleDeg(q, 90, axis);
    m3dMATRIX qm;
    q.ToMatrix(qm);
    EXPECT_TRUE(MatNear(m, qm)) << "axis " << c.axis;
  }
}

TEST(M3dMatrix, ProductAppliesLeftOperandFirstAndMayAlias) {
  m3dMATRIX r, t;
  r.SetRotationYDeg(90);
  t.SetTranslationMatrix(10, 0, 0);
  m3dMATRIX rt;
  m3dMatrixMul(r, t, rt);  // rotate, then move
  EXPECT_TRUE(VecNear(rt.TransformPoint({0, 0, 1}), {11, 0, 0}));

  m3dMATRIX a, b, ref;
  for (int i = 0; i < 16; ++i) {
    a.Data()[i] = 0.5f * i - 3.0f;
    b.Data()[i] = 1.0f / (i + 1.0f);
  }
  m3dMatrixMulSafe(a, b, ref);
  m3dMATRIX x = a;
  m3dMatrixMul(x, b, x);
  EXPECT_TRUE(MatNear(x, ref));
  x = b;
  m3dMatrixMul(a, x, x);
  EXPECT_TRUE(MatNear(x, ref));
  x = a;
  m3dMatrixMulSafe(x, b, x);
  EXPECT_TRUE(MatNear(x, ref));
}

TEST(M3dMatrix, TranslateModes) {
  m3dMATRIX base;
  base.SetRotationYDeg(90);
  base.Scale(2, 2, 2, 1);
  base.m[3][0] = 1;
  struct Case {
    int mode;
    m3dV translation;
  } cases[] = {
      {0, {0, 0, 5}},      // row 3 replaced
      {1, {10 + 1, 0, 0}},  // along the matrix's own scaled axes: (0,0,5) along Z' = 2*(1,0,0)
      {2, {1, 0, 5}},      // added unchanged
      {3, {1, 0, 0}},      // unknown mode: no change
  };
  for (const Case &c : cases) {
    m3dMATRIX m = base;
    m.Translate(0, 0, 5, c.mode);
    EXPECT_TRUE(VecNear(m.GetTranslation(), c.translation)) << "mode " << c.mode;
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(VecNear(m.GetRow(r), base.GetRow(r))) << "mode " << c.mode;
  }
}

TEST(M3dMatrix, RotateAndCombineModes) {
  m3dMATRIX t, r;
  t.SetTranslationMatrix(1, 2, 3);
  r.SetRotationZDeg(30);
  m3dMATRIX pre, post;
  m3dMatrixMul(r, t, pre);
  m3dMatrixMul(t, r, post);
  struct Case {
    int mode;
    const m3dMATRIX *want;
  } cases[] = {{0, &r}, {1, &pre}, {2, &post}, {3, &pre}};
  for (const Case &c : cases) {
    m3dMATRIX m = t;
    m.RotateZDeg(30, c.mode);
    EXPECT_TRUE(MatNear(m, *c.want)) << "RotateZDeg mode " << c.mode;
    m = t;
    m.Combine(r, c.mode);
    EXPECT_TRUE(MatNear(m, *c.want)) << "Combine mode " << c.mode;
  }
  // Euler with mode 2: M x Rx x Ry x Rz.
  m3dMATRIX rx, ry, rz, want = t;
  rx.SetRotationXDeg(10);
  ry.SetRotationYDeg(20);
  rz.SetRotationZDeg(30);
  m3dMatrixMul(want, rx, want);
  m3dMatrixMul(want, ry, want);
  m3dMatrixMul(want, rz, want);
  m3dMATRIX m = t;
  m.RotateEulerDeg({10, 20, 30}, 2);
  EXPECT_TRUE(MatNear(m, want));
  // Mode 1: Rz x Ry x Rx x M. Mode 0 replaces M by the whole Rx x Ry x Rz.
  m3dMATRIX pre1 = t;
  m3dMatrixMul(rx, pre1, pre1);
  m3dMatrixMul(ry, pre1, pre1);
  m3dMatrixMul(rz, pre1, pre1);
  m = t;
  m.RotateEulerDeg({10, 20, 30}, 1);
  EXPECT_TRUE(MatNear(m, pre1));
  m3dMATRIX rxyz;
  m3dMatrixMul(rx, ry, rxyz);
  m3dMatrixMul(rxyz, rz, rxyz);
  m = t;
  m.RotateEulerDeg({10, 20, 30}, 0);
  EXPECT_TRUE(MatNear(m, rxyz));
}

TEST(M3dMatrix, ScaleModes) {
  m3dMATRIX base;
  base.SetRotationZDeg(90);
  base.m[3][0] = 1; base.m[3][1] = 2; base.m[3][2] = 3;
  {
    m3dMATRIX m = base;
    m.Scale(2, 3, 4, 1);  // axis rows only
    float sx, sy, sz;
    m.GetScale(sx, sy, sz);
    EXPECT_NEAR(sx, 2, 1e-5f); EXPECT_NEAR(sy, 3, 1e-5f); EXPECT_NEAR(sz, 4, 1e-5f);
    EXPECT_TRUE(VecNear(m.GetTranslation(), {1, 2, 3}));
  }
  {
    m3dMATRIX m = base;
    m.Scale(2, 3, 4, 2);  // columns, translation included
    EXPECT_TRUE(VecNear(m.GetTranslation(), {2, 6, 12}));
  }
  {
    m3dMATRIX m = base;
    m.Scale(2, 3, 4, 3);
    EXPECT_TRUE(MatNear(m, base));
  }
  {
    // Mode 0 on a matrix with a zero Y axis row: that row stays zero.
    m3dMATRIX m = base;
    m.Scale(5, 5, 5, 1);
    m.SetRow(1, {0, 0, 0});
    m.Scale(2, 2, 2, 0);
    float sx, sy, sz;
    m.GetScale(sx, sy, sz);
    EXPECT_NEAR(sx, 2, 1e-5f); EXPECT_EQ(sy, 0.0f); EXPECT_NEAR(sz, 2, 1e-5f);
    EXPECT_TRUE(VecNear(m.GetTranslation(), {2, 4, 6}));
  }
}

TEST(M3dMatrix, ScaleQueriesAndExtraction) {
  m3dMATRIX m = MakeRows({3, 0, 0}, {0, 0, 0}, {0, 0, -2}, {7, 8, 9});
  float a, b, c;
  m.GetInverseScale(a, b, c);
  EXPECT_NEAR(a, 1.0f / 3, 1e-6f);
  EXPECT_EQ(b, 3.4028235e38f);
  EXPECT_NEAR(c, 0.5f, 1e-6f);
  float x;
  EXPECT_EQ(m.GetScaleX(x), 3.0f);
  m3dV s;
  m.ExtractScale(s);
  EXPECT_TRUE(VecNear(s, {3, 0, 2}));
  EXPECT_TRUE(VecNear(m.GetRow(0), {1, 0, 0}));
  EXPECT_TRUE(VecNear(m.GetRow(1), {0, 0, 0}));
  EXPECT_TRUE(VecNear(m.GetRow(2), {0, 0, -1}));
  m.NormalizeAxes();
  EXPECT_TRUE(VecNear(m.GetRow(1), {0, 1, 0}));  // the degenerate row takes the fallback
}

TEST(M3dMatrix, InverseAndFailure) {
  m3dMATRIX id = m3dIdentityMatrix(), out;
  ASSERT_TRUE(id.Invert(out));
  EXPECT_TRUE(MatNear(out, id));

  m3dMATRIX m;
  m.SetRotationXDeg(33);
  m.Scale(2, 0.5f, 3, 1);
  m.Translate(4, -5, 6, 2);
  m.m[0][3] = 0.1f;  // a projective element too: the general inverse handles it
  ASSERT_TRUE(m.Invert(out));
  m3dMATRIX p;
  m3dMatrixMul(m, out, p);
  EXPECT_TRUE(MatNear(p, id, 1e-5f));

  // Two equal axis rows: singular; output untouched.
  m3dMATRIX sing = MakeRows({1, 2, 3}, {1, 2, 3}, {0, 0, 1});
  m3dMATRIX sentinel;
  for (int i = 0; i < 16; ++i) sentinel.Data()[i] = 42.0f;
  out = sentinel;
  EXPECT_FALSE(sing.Invert(out));
  EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
  m3dMATRIX keep = sing;
  EXPECT_FALSE(sing.InvertInPlace());
  EXPECT_EQ(std::memcmp(&keep, &sing, sizeof keep), 0);
  // Not a number fails instead of spreading.
  m3dMATRIX nan = id;
  nan.m[2][2] = NAN;
  EXPECT_FALSE(nan.Invert(out));
}

TEST(M3dMatrix, MulInverseLeavesOutputAloneWhenSingular) {
  m3dMATRIX a, b, out;
  a.SetRotationYDeg(40);
  a.Translate(1, 2, 3, 2);
  b.SetTranslationMatrix(-3, 0, 1);
  b.RotateXDeg(15, 2);
  ASSERT_TRUE(m3dMatrixMulInverse(a, b, out));
  m3dMATRIX back;
  m3dMatrixMul(out, b, back);
  EXPECT_TRUE(MatNear(back, a, 1e-5f));
  ASSERT_TRUE(m3dMatrixInverseMul(b, a, out));
  m3dMatrixMul(b, out, back);
  EXPECT_TRUE(MatNear(back, a, 1e-5f));

  m3dMATRIX sing = MakeRows({1, 0, 0}, {2, 0, 0}, {0, 0, 1});
  m3dMATRIX sentinel;
  for (int i = 0; i < 16; ++i) sentinel.Data()[i] = -7.0f;
  out = sentinel;
  EXPECT_FALSE(m3dMatrixMulInverse(a, sing, out));
  EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
  EXPECT_FALSE(m3dMatrixInverseMul(sing, a, out));
  EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
}

TEST(M3dMatrix, RigidInverseMapsTranslationToOrigin) {
  m3dMATRIX m;
  m.SetRotationYDeg(90);
  m.Translate(1, 2, 3, 0);
  m3dMATRIX inv = m;
  inv.InvertRigid();
  EXPECT_TRUE(VecNear(inv.TransformPoint({1, 2, 3}), {0, 0, 0}));
  m3dMATRIX p;
  m3dMatrixMul(m, inv, p);
  EXPECT_TRUE(MatNear(p, m3dIdentityMatrix()));
}

TEST(M3dMatrix, TransposeDeterminantAndMinors) {
  m3dMATRIX m;
  for (int i = 0; i < 16; ++i) m.Data()[i] = static_cast<float>(i * i % 7) - 2.0f;
  m3dMATRIX t;
  m.GetTransposed(t);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], m.m[j][i]);
  t.Transpose();
  EXPECT_TRUE(MatNear(t, m, 0));

  m3dMATRIX s = MakeRows({2, 0, 0}, {0, 3, 0}, {0, 0, 4});
  s.m[3][3] = 0.5f;
  EXPECT_FLOAT_EQ(s.GetAffineDeterminant(), 12.0f);
  // Minor over rows/columns in the given order; swapping two rows flips it.
  const float *d = m.Data();
  float det012 = m3dMatrixMinor3(d, 0, 1, 2, 0, 1, 2);
  m3dMATRIX r = m;
  r.m[3][3] = 1;
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0;
  EXPECT_NEAR(det012, r.GetAffineDeterminant(), 1e-3f);
  EXPECT_NEAR(m3dMatrixMinor3(d, 1, 0, 2, 0, 1, 2), -det012, 1e-3f);
}

TEST(M3dMatrix, Matrix3MulAliases) {
  float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  float b[9] = {0, 1, 0, -1, 0, 0, 0, 0, 2};
  float want[9] = {-2, 1, 6, -5, 4, 12, -8, 7, 20};
  m3dMatrix3Mul(a, b, a);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], want[i]) << i;
}

TEST(M3dMatrix, OrthonormalizeIsRightHandedAndKeepsTranslation) {
  m3dMATRIX m = MakeRows({2, 0.1f, 0}, {0.2f, 3, 0}, {0, 0, -9}, {4, 5, 6});
  m.m[1][3] = 0.5f;
  m.Orthonormalize();
  const m3dV x = m.GetRow(0), y = m.GetRow(1), z = m.GetRow(2);
  EXPECT_TRUE(VecNear(m3dCross(x, y), z));
  EXPECT_NEAR(m3dLength(x), 1, 1e-6f);
  EXPECT_NEAR(m3dDot(x, y), 0, 1e-6f);
  EXPECT_TRUE(VecNear(m.GetTranslation(), {4, 5, 6}));
  EXPECT_EQ(m.m[1][3], 0.0f);
  // Degenerate input: all rows fall back to up.
  m3dMATRIX z0 = MakeRows({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  z0.Orthonormalize();
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(VecNear(z0.GetRow(r), {0, 1, 0}));
}

TEST(M3dMatrix, PlaneNormals) {
  m3dMATRIX s;
  s.SetScaleMatrix(2, 1, 1);
  m3dMATRIX refl;
  refl.SetScaleMatrix(-1, 1, 1);
  m3dMATRIX rot;
  rot.SetRotationZDeg(90);
  struct Case {
    const m3dMATRIX *m;
    m3dV n, want;
  } cases[] = {
      {&s, {0, 1, 0}, {0, 1, 0}},
      {&s, {1, 0, 0}, {1, 0, 0}},
      {&s, {0.6f, 0.8f, 0}, m3dNormalized({0.3f, 0.8f, 0})},
      {&refl, {0, 1, 0}, {0, -1, 0}},
      {&rot, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    m3dV out;
    EXPECT_TRUE(c.m->TransformPlaneNormal(c.n, out));
    EXPECT_TRUE(VecNear(out, c.want));
    m3dV inPlace = c.n;
    EXPECT_TRUE(c.m->TransformPlaneNormal(inPlace));
    EXPECT_TRUE(VecNear(inPlace, c.want));
  }
  m3dMATRIX flat;
  flat.SetScaleMatrix(1, 0, 1);
  m3dV out;
  EXPECT_FALSE(flat.TransformPlaneNormal({1, 0, 0}, out));
}

TEST(M3dMatrix, StridedTransformsInPlaceAndBetweenBuffers) {
  struct Rec {
    m3dV p;
    float tag;
  };
  static_assert(sizeof(Rec) == 16);
  Rec recs[5];
  for (int i = 0; i < 5; ++i) recs[i] = {{float(i), 1, 0}, 100.0f + i};
  m3dMATRIX m;
  m.SetRotationZDeg(90);
  m.Translate(0, 0, 5, 2);
  m.TransformPoints(5, &recs[0].p, 16, &recs[0].p, 999);  // same pointer: input stride for both
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(VecNear(recs[i].p, {-1, float(i), 5}));
    EXPECT_EQ(recs[i].tag, 100.0f + i);
  }
  m3dV dirs[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m3dV out[3];
  m.TransformDirections(3, dirs, 12, out, 12);
  EXPECT_TRUE(VecNear(out[0], {0, 1, 0}));
  EXPECT_TRUE(VecNear(out[2], {0, 0, 1}));
  m.TransformPoints(0, dirs, 12, out, 12);
  m.TransformPoints(-3, dirs, 12, out, 12);
  EXPECT_TRUE(VecNear(out[0], {0, 1, 0}));
}

TEST(M3dMatrix, ScaledDirection) {
  m3dMATRIX m;
  m.SetScaleMatrix(3, 1, 1);
  m3dV axis;
  float size;
  m3dTransformScaledDir(m, {1, 0, 0}, 2, axis, size);
  EXPECT_TRUE(VecNear(axis, {1, 0, 0}));
  EXPECT_FLOAT_EQ(size, 6);
  m.SetScaleMatrix(0, 1, 1);
  m3dTransformScaledDir(m, {1, 0, 0}, 2, axis, size);
  EXPECT_TRUE(VecNear(axis, {1, 0, 0}));
  EXPECT_EQ(size, 0);
}
