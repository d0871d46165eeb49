// 2D transforms: the two rotation forms, combine modes, inverses and the
// segment and triangle maps.
#include "common/m3d/m3d_matrix2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
m3dV2 Apply(const m3dMATRIX3 &m, const m3dV2 &p) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]};
}
void ExpectNear(const m3dV2 &a, const m3dV2 &b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
}
}  // namespace

TEST(M3dMatrix2D, RotationForms) {
  m3dMATRIX2 r;
  r.SetRotationDeg(90);
  EXPECT_NEAR(r.m[0][0], 0, 1e-6f);
  EXPECT_NEAR(r.m[0][1], -1, 1e-6f);
  EXPECT_NEAR(r.m[1][0], 1, 1e-6f);
  m3dMATRIX3 m;
  m.SetIdentity();
  m.Rotate2DDeg(90, 0);
  const float want[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], 1e-6f);
  ExpectNear(Apply(m, {1, 0}), {0, 1});  // counter-clockwise
  m.SetRotation2DDeg(90);
  EXPECT_EQ(m.m[2][2], 0.0f);
  EXPECT_NEAR(m.m[0][1], -1, 1e-6f);

  // Combine modes on the 2 x 2: 2 appends, others prepend.
  m3dMATRIX2 s = {{{2, 0}, {0, 1}}}, a = s, b = s;
  a.RotateDeg(90, 2);  // S x R
  b.RotateDeg(90, 1);  // R x S
  EXPECT_NEAR(a.m[0][1], -2, 1e-6f);
  EXPECT_NEAR(b.m[1][0], 2, 1e-6f);
  m3dMATRIX2 c = s;
  c.Combine(r, 0);
  EXPECT_EQ(c.m[1][0], r.m[1][0]);
}

TEST(M3dMatrix2D, Inverses) {
  m3dMATRIX2 m = {{{2, 0}, {0, 4}}}, out;
  ASSERT_TRUE(m.Invert(out));
  EXPECT_FLOAT_EQ(out.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(out.m[1][1], 0.25f);
  m3dMATRIX2 sing = {{{1, 2}, {2, 4}}}, keep = {{{9, 9}, {9, 9}}};
  out = keep;
  EXPECT_FALSE(sing.Invert(out));
  EXPECT_EQ(out.m[0][0], 9);
  m3dMATRIX2 in = {{{1, 2}, {3, 4}}};
  ASSERT_TRUE(in.InvertInPlace());
  EXPECT_FLOAT_EQ(in.m[0][0], -2);
  EXPECT_FLOAT_EQ(in.m[1][0], 1.5f);

  m3dMATRIX3 a = {{{2, 1, 0}, {1, 1, 0}, {5, 6, 1}}}, inv;
  for (auto &row : inv.m)
    for (float &v : row) v = 7;
  ASSERT_TRUE(a.InvertLinear2D(inv));
  EXPECT_FLOAT_EQ(inv.m[0][0], 1);
  EXPECT_FLOAT_EQ(inv.m[0][1], -1);
  EXPECT_FLOAT_EQ(inv.m[1][1], 2);
  EXPECT_EQ(inv.m[2][0], 7);  // the rest is not written
  EXPECT_FLOAT_EQ(a.Determinant(), 1);
}

TEST(M3dMatrix2D, ScaleAndTranslateModes) {
  m3dMATRIX3 base;
  base.SetIdentity();
  base.Scale2D(2, 2, 0);
  base.Translate2D(1, 1, 0);
  struct Case {
    int mode;
    m3dV2 t;
  } cases[] = {{0, {3, 4}}, {1, {7, 9}}, {2, {4, 5}}, {3, {1, 1}}};
  for (const Case &c : cases) {
    m3dMATRIX3 m = base;
    m.Translate2D(3, 4, c.mode);
    m3dV2 t;
    m.GetTranslation2D(t);
    ExpectNear(t, c.t);
  }
  m3dMATRIX3 m = base;
  m.Scale2D(3, 5, 2);  // translation scaled too
  ExpectNear(Apply(m, {0, 0}), {3, 5});
  m = base;
  m.Scale2D(3, 5, 1);
  ExpectNear(Apply(m, {1, 1}), {7, 11});
  m = base;
  m.Scale2D(3, 5, 7);
  ExpectNear(Apply(m, {1, 1}), {3, 3});
}

TEST(M3dMatrix2D, SegmentAndTriangleMaps) {
  m3dMATRIX3 m;
  m3dAffine2DFromSegments(m, {0, 0}, {1, 0}, {5, 5}, {5, 7});
  ExpectNear(Apply(m, {1, 0}), {5, 7});
  ExpectNear(Apply(m, {0, 0}), {5, 5});
  m3dAffine2DFromSegments(m, {1, 1}, {1, 1}, {2, 2}, {3, 2});  // degenerate source: k = 1
  ExpectNear(Apply(m, {1, 1}), {2, 2});

  const m3dV2 t[3] = {{0, 0}, {2, 0}, {1, 3}};
  ASSERT_TRUE(m3dAffine2DFromTriangles(m, t, t));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1 : 0, 1e-6f);
  const m3dV2 u[3] = {{1, 1}, {1, 5}, {-5, 3}};
  ASSERT_TRUE(m3dAffine2DFromTriangles(m, t, u));
  for (int i = 0; i < 3; ++i) ExpectNear(Apply(m, t[i]), u[i]);
  const m3dV2 line[3] = {{0, 0}, {1, 1}, {2, 2}};
  m3dMATRIX3 keep = m;
  EXPECT_FALSE(m3dAffine2DFromTriangles(m, line, u));
  EXPECT_EQ(m.m[0][0], keep.m[0][0]);
}
