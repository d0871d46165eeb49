// Frames, views, the triangle map and projections.
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "m3d_test_util.h"

namespace {
// Depth after the perspective divide of a view-space point.
float Depth(const m3dMATRIX &p, const m3dV &v) {
  const float z = v.x * p.m[0][2] + v.y * p.m[1][2] + v.z * p.m[2][2] + p.m[3][2];
  const float w = v.x * p.m[0][3] + v.y * p.m[1][3] + v.z * p.m[2][3] + p.m[3][3];
  return z / w;
}
}  // namespace

TEST(M3dFrame, FramesFromAxesAndTheirViews) {
  const m3dV p{1, 2, 3}, x{0, 0, -1}, y{0, 1, 0}, z{1, 0, 0};
  m3dMATRIX full, missing, view;
  full.SetFrame(p, &x, &y, &z);
  for (int skip = 0; skip < 3; ++skip) {
    missing.SetFrame(p, skip == 0 ? nullptr : &x, skip == 1 ? nullptr : &y, skip == 2 ? nullptr : &z);
    EXPECT_TRUE(MatNear(missing, full)) << skip;
  }
  view.SetViewFrame(p, &x, nullptr, &z);
  m3dMATRIX prod;
  m3dMatrixMul(full, view, prod);
  EXPECT_TRUE(MatNear(prod, m3dIdentityMatrix()));
  // Two missing axes do not read through null.
  missing.SetFrame(p, nullptr, nullptr, &z);
  EXPECT_TRUE(VecNear(missing.GetTranslation(), p));
}

TEST(M3dFrame, FramesFromOneDirection) {
  const m3dV d{0, 0.6f, 0.8f}, p{5, 6, 7};
  m3dMATRIX m;
  m.SetFrameFromDirZ(p, d);  // reference +Y
  EXPECT_TRUE(VecNear(m.GetRow(2), d));
  EXPECT_TRUE(VecNear(m.GetRow(1), {0, 0.8f, -0.6f}));
  EXPECT_TRUE(VecNear(m.GetRow(0), {1, 0, 0}));
  EXPECT_TRUE(VecNear(m.GetTranslation(), p));
  m.SetFrameFromDirX(p, d);  // |d.y| > 0.5: reference +X
  EXPECT_TRUE(VecNear(m.GetRow(0), d));
  EXPECT_TRUE(VecNear(m.GetRow(1), {1, 0, 0}));
  m.SetFrameFromDirY(p, {0, 0, 2});
  EXPECT_TRUE(VecNear(m.GetRow(1), {0, 0, 1}));
  EXPECT_TRUE(VecNear(m.GetRow(0), {0, 1, 0}));
  EXPECT_TRUE(VecNear(m3dCross(m.GetRow(0), m.GetRow(1)), m.GetRow(2)));

  // Views: the inverse of the matching frame; a vertical direction switches reference.
  m3dMATRIX v;
  v.SetViewFromDirZ(p, {0, 1e-7f, 0});
  m3dMATRIX f;
  // Rebuild the frame the view inverts: Z = up, Y = +X, X = Y x Z.
  const m3dV vz{0, 1, 0}, vy{1, 0, 0}, vx = m3dCross(vy, vz);
  f.SetFrame(p, &vx, &vy, &vz);
  m3dMATRIX prod;
  m3dMatrixMul(f, v, prod);
  EXPECT_TRUE(MatNear(prod, m3dIdentityMatrix()));
  v.SetViewFromDirX(p, {3, 0, 4});
  EXPECT_TRUE(VecNear(v.TransformPoint(p + m3dV{0.6f, 0, 0.8f}), {1, 0, 0}));
  v.SetViewFromDirY(p, {0, 0, 1});
  EXPECT_TRUE(VecNear(v.TransformPoint(p + m3dV{0, 0, 1}), {0, 1, 0}));

  m.SetYawFrame(p, {0, 5, 0});
  EXPECT_TRUE(VecNear(m.GetRow(0), {0, 0, -1}));
  EXPECT_TRUE(VecNear(m.GetRow(2), {1, 0, 0}));
  m.SetYawFrame(p, {0, 5, -3});
  EXPECT_TRUE(VecNear(m.GetRow(2), {0, 0, -1}));
}

TEST(M3dFrame, LookAtViewAndTriangleFrame) {
  m3dMATRIX m;
  m.SetLookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(VecNear(m.TransformPoint({0, 0, 0}), {0, 0, 5}));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(VecNear(m.GetRow(r), m3dIdentityMatrix().GetRow(r)));

  m3dMATRIX rot;
  rot.SetRotationEulerDeg(10, 70, -30);
  const m3dV eye{4, -2, 9};
  m3dMATRIX frame = rot;
  frame.SetRow(3, eye);
  m3dMATRIX view, inv = frame;
  view.SetView(eye, rot.GetRow(2), rot.GetRow(1));
  inv.InvertRigid();
  EXPECT_TRUE(MatNear(view, inv, 1e-5f));

  m.SetTriangleViewFrame({1, 0, 0}, {2, 0, 0}, {2, 0, 1});
  EXPECT_TRUE(VecNear(m.TransformPoint({1, 0, 0}), {0, 0, 0}));
  EXPECT_TRUE(VecNear(m.TransformPoint({2, 0, 0}), {1, 0, 0}));
  EXPECT_NEAR(m.TransformPoint({2, 0, 1}).y, 0, 1e-6f);
}

TEST(M3dFrame, TriangleMap) {
  const m3dV t[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 1}};
  m3dMATRIX m;
  ASSERT_TRUE(m3dMatrixMapTriangle(m, t, t));
  EXPECT_TRUE(MatNear(m, m3dIdentityMatrix(), 1e-5f));

  const m3dV moved[3] = {t[0] + m3dV{0, 5, 0}, t[1] + m3dV{0, 5, 0}, t[2] + m3dV{0, 5, 0}};
  ASSERT_TRUE(m3dMatrixMapTriangle(m, t, moved));
  m3dMATRIX tr;
  tr.SetTranslationMatrix(0, 5, 0);
  EXPECT_TRUE(MatNear(m, tr, 1e-5f));

  // Scaled by 2 about t[0] in its plane: in-plane and normal offsets double.
  const m3dV big[3] = {t[0], t[1] * 2, t[2] * 2};
  ASSERT_TRUE(m3dMatrixMapTriangle(m, t, big));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(VecNear(m.TransformPoint(t[i]), big[i], 1e-5f));
  const m3dV n = m3dNormalized(m3dCross(t[1] - t[0], t[2] - t[1]));
  EXPECT_TRUE(VecNear(m.TransformPoint(t[0] + n), t[0] + n * 2, 1e-5f));

  // Collinear points: false and the output untouched.
  const m3dV line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  m3dMATRIX keep = m;
  EXPECT_FALSE(m3dMatrixMapTriangle(m, line, t));
  EXPECT_TRUE(MatNear(m, keep, 0));
}

TEST(M3dFrame, TangentFrames) {
  m3dMATRIX c, r;
  const m3dV n{0, 0, 1};
  const m3dV4 t{1, 0, 0, -1};
  c.SetTangentFrameColumns(n, t);
  r.SetTangentFrameRows(n, t);
  EXPECT_TRUE(VecNear(r.GetRow(1), {0, -1, 0}));  // B = (N x T) * sign
  m3dMATRIX rt;
  r.GetTransposed(rt);
  EXPECT_TRUE(MatNear(rt, c));
}

TEST(M3dFrame, ProjectionDepths) {
  m3dMATRIX p;
  p.SetPerspectiveFov(3.1415927f / 2, 1, 1, 100);
  EXPECT_NEAR(Depth(p, {0, 0, 1}), 1, 1e-5f);
  EXPECT_NEAR(Depth(p, {0, 0, 100}), 0, 1e-5f);
  EXPECT_NEAR(p.m[0][0], 1, 1e-6f);
  p.SetPerspective(2, 2, 1, 100);
  EXPECT_NEAR(Depth(p, {0, 0, 1}), 1, 1e-5f);
  EXPECT_NEAR(Depth(p, {0, 0, 100}), 0, 1e-5f);
  p.SetPerspectiveOffCenter(-1, 3, -2, 2, 1, 50);
  EXPECT_NEAR(Depth(p, {0, 0, 1}), 1, 1e-5f);
  EXPECT_NEAR(Depth(p, {0, 0, 50}), 0, 1e-5f);
  // The right edge of the near plane lands on x_clip = w_clip.
  EXPECT_NEAR(3 * p.m[0][0] + 1 * p.m[2][0], 1, 1e-5f);
  p.SetOrtho(10, 10, 1, 100);
  EXPECT_NEAR(Depth(p, {0, 0, 1}), 0, 1e-5f);
  EXPECT_NEAR(Depth(p, {0, 0, 100}), 1, 1e-5f);
  p.SetOrthoOffCenter(-1, 3, -2, 2, 1, 100);
  EXPECT_NEAR(Depth(p, {0, 0, 1}), 1, 1e-5f);
  EXPECT_NEAR(Depth(p, {0, 0, 100}), 0, 1e-5f);
  EXPECT_NEAR(3 * p.m[0][0] + p.m[3][0], 1, 1e-5f);
}

TEST(M3dFrame, PolygonRecords) {
  m3dPOLYGON3D a{}, b{};
  a.count = 3;
  a.verts[0] = {0, 0, 0};
  a.verts[1] = {1, 0, 0};
  a.verts[2] = {0, 0, 1};
  m3dMATRIX move;
  move.SetRotationYDeg(30);
  move.Translate(1, 2, 3, 2);
  move.TransformPolygon(a, b);
  EXPECT_EQ(b.count, 3);
  EXPECT_TRUE(VecNear(b.verts[1], move.TransformPoint(a.verts[1])));
  m3dMATRIX map;
  ASSERT_TRUE(m3dMatrixMapPolygon(map, a, b));
  EXPECT_TRUE(MatNear(map, move, 1e-5f));
  b.count = 2;
  EXPECT_FALSE(m3dMatrixMapPolygon(map, a, b));

  // In place, and a corrupt count that the record cannot hold.
  m3dPOLYGON3D c = a;
  c.count = 1000;
  move.TransformPolygon(c, c);
  EXPECT_EQ(c.count, 1000);
  EXPECT_TRUE(VecNear(c.verts[2], move.TransformPoint(a.verts[2])));
  c.count = -4;
  move.TransformPolygon(c, b);
  EXPECT_EQ(b.count, -4);
}
