#include "common/m3d/bv/m3d_obb.h"

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_sphere.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
m3dOBB Cube(const m3dV &org, float s = 1) {
  m3dOBB b;
  b.Set(org, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {s, s, s});
  return b;
}
m3dOBB Turned(float deg, const m3dV &centre, const m3dV &size) {
  m3dMATRIX m;
  m.SetRotationYDeg(deg);
  m.SetRow(3, centre);
  m3dOBB b;
  b.FromMatrix(m, size.x, size.y, size.z);
  return b;
}
}  // namespace

TEST(M3dOBB, FromMatrixFacesAndFrames) {
  m3dMATRIX id = m3dIdentityMatrix();
  m3dOBB b;
  b.FromMatrix(id, 2, 4, 6);
  EXPECT_VEC_NEAR(b.org, (m3dV{-1, -2, -3}), 1e-6f);
  EXPECT_VEC_NEAR(b.size, (m3dV{2, 4, 6}), 1e-6f);
  EXPECT_VEC_NEAR(b.GetCenter(), (m3dV{0, 0, 0}), 1e-6f);

  m3dV n;
  m3dPOLYGON3D face;
  b.GetFace(5, &n, &face);
  EXPECT_VEC_NEAR(n, b.vy, 0.0f);
  m3dV c[8];
  b.GetCorners(c);
  const int expect[4] = {2, 3, 7, 6};
  for (int i = 0; i < 4; ++i) EXPECT_VEC_NEAR(face.verts[i], c[expect[i]], 0.0f);
  m3dPOLYGON3D faces[6];
  b.GetFaces(faces);
  for (int k = 0; k < 6; ++k) {
    m3dV fn, pn;
    b.GetFace(k, &fn, nullptr);
    m3dPolygon3DNormal(faces[k], pn);
    EXPECT_VEC_NEAR(pn, fn, 1e-6f);  // wound outward
    EXPECT_VEC_NEAR(b.GetFaceCenter(k), m3dPolygon3DCentroid(faces[k], pn), 1e-5f);
  }

  // A box stored with a flipped third axis still gets a right-handed frame.
  m3dOBB flipped = Cube({0, 0, 0});
  flipped.vz = {0, 0, -1};
  m3dMATRIX toLocal, toGlobal;
  flipped.GetFrames(toLocal, &toGlobal);
  EXPECT_VEC_NEAR(toGlobal.GetRow(2), (m3dV{0, 0, 1}), 1e-6f);
  m3dMATRIX prod;
  m3dMatrixMul(toLocal, toGlobal, prod);
  EXPECT_NEAR(prod.m[3][0], 0.0f, 1e-6f);
  EXPECT_NEAR(prod.m[1][1], 1.0f, 1e-6f);
}

TEST(M3dOBB, BoxConversionsAndTransform) {
  m3dBOX box;
  box.SetCorners({2, 2, 2}, {0, 0, 0});
  m3dMATRIX m;
  m.SetScaleMatrix(2, 2, 2);
  m.m[3][0] = 5;
  m3dOBB o;
  box.ToOBB(m, o);
  EXPECT_VEC_NEAR(o.org, (m3dV{5, 0, 0}), 1e-6f);
  EXPECT_VEC_NEAR(o.size, (m3dV{4, 4, 4}), 1e-6f);
  // Rows 0 and 1 with a dot product of 0.05: skewed, so world axes and the largest scale.
  m3dMATRIX skew = m3dIdentityMatrix();
  skew.SetRow(1, {0.05f, 1, 0});
  m3dBoxToOBBSafe(box, skew, o);
  EXPECT_VEC_NEAR(o.vx, (m3dV{1, 0, 0}), 0.0f);
  float s = std::sqrt(1.0025f);
  EXPECT_VEC_NEAR(o.size, (m3dV{2 * s, 2 * s, 2 * s}), 1e-5f);

  m3dOBB t = Turned(30, {1, 2, 3}, {2, 4, 6});
  m3dBOX bounds;
  t.GetBox(bounds);
  EXPECT_TRUE(bounds.IsPointInside(t.GetCenter(), 0));
  m3dMATRIX move;
  move.SetTranslationMatrix(0, 10, 0);
  m3dOBB moved;
  t.TransformTo(move, moved);
  EXPECT_VEC_NEAR(moved.GetCenter(), (m3dV{1, 12, 3}), 1e-5f);
  EXPECT_VEC_NEAR(moved.size, t.size, 1e-5f);
}

TEST(M3dOBB, ValidityAndContainment) {
  m3dOBB b = Cube({0, 0, 0}, 2);
  EXPECT_TRUE(b.IsValid());
  m3dOBB flat = b;
  flat.size.y = 0;
  EXPECT_FALSE(flat.IsValid());
  for (float deg : {85.0f, 84.0f}) {
    m3dOBB skew = b;
    float r = deg * 0.017453292f;
    skew.vy = {std::cos(r), std::sin(r), 0};
    EXPECT_EQ(skew.IsValid(), deg == 85.0f) << deg;
  }
  EXPECT_TRUE(b.IsPointInside({2, 2, 2}));  // boundary counts
  EXPECT_FALSE(b.IsPointInside({2.01f, 1, 1}));
  EXPECT_TRUE(b.IsPointInsideTol({2.01f, 1, 1}, 0.02f));
  EXPECT_TRUE(b.ContainsSphere({1, 1, 1}, 0.9f));
  m3dOBB thin = b;
  thin.size.z = 0.5f;
  EXPECT_FALSE(thin.ContainsSphere({1, 1, 0.25f}, 0.6f));  // radius beyond the smallest size
  EXPECT_TRUE(b.OverlapsSphere({2.5f, 1, 1}, 0.6f));
  EXPECT_TRUE(b.IsInsideSphere({{1, 1, 1}, 1.74f}));
  EXPECT_EQ(b.ClassifyPlane({0, 3, 0}, {0, 1, 0}), 1);

  m3dOBB grown = b;
  grown.Expand(1);
  EXPECT_VEC_NEAR(grown.org, (m3dV{-1, -1, -1}), 1e-6f);
  grown.Resize(2, 2, 2);
  EXPECT_VEC_NEAR(grown.org, (m3dV{0, 0, 0}), 1e-6f);
  EXPECT_TRUE(grown.NearlyEqual(b, 1e-6f));
  EXPECT_FLOAT_EQ(b.GetProjectedExtent(m3dNormalized({1, 1, 0})), 2 * std::sqrt(2.0f));
}

TEST(M3dOBB, QueriesRunInLocalSpace) {
  m3dOBB t = Turned(45, {0, 0, 0}, {2, 2, 2});
  m3dV p;
  float d;
  int face;
  EXPECT_EQ(t.PointQuery({0, 0, 0}, 1, &p, &d, &face), 2);
  // 0.005 outside a face still counts as inside.
  m3dV faceCentre = t.GetFaceCenter(1);
  EXPECT_EQ(t.PointQuery(faceCentre + t.vx * 0.005f, 1, &p, &d, &face), 2);
  ASSERT_EQ(t.PointQuery(faceCentre + t.vx * 2.0f, 5, &p, &d, &face), 1);
  EXPECT_NEAR(d, 2.0f, 1e-5f);
  EXPECT_EQ(face, 1);
  EXPECT_VEC_NEAR(p, faceCentre, 1e-5f);

  ASSERT_EQ(t.RayCast(faceCentre + t.vx * 3.0f, t.vx * -1.0f, 10, &p, &d, &face), 1);
  EXPECT_NEAR(d, 3.0f, 1e-5f);
  EXPECT_VEC_NEAR(p, faceCentre, 1e-5f);
  EXPECT_EQ(face, 1);
  m3dV o{0.1f, 0.2f, 0.3f};
  ASSERT_EQ(t.RayCast(o, {1, 0, 0}, 10, &p, &d), 2);
  EXPECT_VEC_NEAR(p, o, 1e-5f);
  EXPECT_EQ(d, 0.0f);

  EXPECT_EQ(t.SweepSphere(faceCentre + t.vx * 0.4f, {0, 1, 0}, 1, 0.5f, &p, &d), 1);  // starts within r
  EXPECT_EQ(t.SweepSphere(faceCentre + t.vx * 3.0f, t.vx * -1.0f, 10, 0.5f, &p, &d), 1);
  EXPECT_NEAR(d, 2.5f, 1e-5f);
}

TEST(M3dOBB, SeparatingAxisOverlap) {
  m3dOBB a = Cube({0, 0, 0});
  EXPECT_TRUE(a.Intersects(Cube({1, 0, 0})));          // faces touch
  EXPECT_FALSE(a.Intersects(Cube({1.001f, 0, 0})));     // 0.001 apart
  EXPECT_TRUE(Turned(45, {0, 0, 0}, {1, 1, 1}).Intersects(Turned(0, {0, 0, 0}, {1, 1, 1})));
  // Edge against edge: a cube turned about Y meets one turned about Z along
  // their crossing edges.
  m3dOBB b = Turned(45, {0, 0, 0}, {1, 1, 1});
  m3dMATRIX rz;
  rz.SetRotationZDeg(45);
  for (float dx : {1.45f, 1.38f}) {
    rz.SetRow(3, {dx, 0, 0});
    m3dOBB c;
    c.FromMatrix(rz, 1, 1, 1);
    EXPECT_EQ(b.Intersects(c), dx < 1.414f) << dx;
    EXPECT_EQ(c.Intersects(b), dx < 1.414f) << dx;
  }

  // Against an axis-aligned box whose bounds only touch at a corner.
  m3dBOX box;
  box.SetCorners({2, 2, 2}, {1, 1, 1});
  EXPECT_TRUE(Cube({0, 0, 0}).IntersectsBox(box));
  EXPECT_TRUE(box.IntersectsOBB(Cube({0, 0, 0})));
  EXPECT_FALSE(Turned(45, {0.4f, 0.4f, 0.4f}, {0.8f, 0.8f, 0.8f}).IntersectsBox(box));
}

TEST(M3dOBB, CapsuleOverlap) {
  m3dOBB a = Cube({0, 0, 0}, 2);
  EXPECT_TRUE(a.IntersectsCapsule({-3, 2.2f, 1}, {1, 0, 0}, 6, 0.5f));
  EXPECT_FALSE(a.IntersectsCapsule({-3, 3, 1}, {1, 0, 0}, 6, 0.5f));
  EXPECT_FALSE(a.IntersectsCapsule({-3, 1, 1}, {-1, 0, 0}, 1, 0.5f));  // pointing away
}

TEST(M3dOBBFit, FixedAxesFitAndExtend) {
  m3dOBB b = Cube({0, 0, 0});
  m3dV one{3, 4, 5};
  b.FitToPoints(&one, 1);
  EXPECT_VEC_NEAR(b.size, (m3dV{0, 0, 0}), 0.0f);
  EXPECT_VEC_NEAR(b.org, one, 0.0f);
  m3dV pts[2] = {{0, 0, 0}, {2, 3, 4}};
  b.FitToPoints(pts, 2);
  m3dOBB before = b;
  m3dV inside{1, 1, 1};
  b.ExtendByPoints(&inside, 1);
  EXPECT_TRUE(b.NearlyEqual(before, 1e-6f));
  m3dV outside{-1, 0, 0};
  b.ExtendByPoints(&outside, 1);
  EXPECT_VEC_NEAR(b.org, (m3dV{-1, 0, 0}), 1e-6f);
  EXPECT_VEC_NEAR(b.size, (m3dV{3, 3, 4}), 1e-6f);
  m3dOBB unset;
  unset.InitAxes({1, 0, 0}, {0, 1, 0});
  EXPECT_LT(unset.GetSurfaceArea(), 0.000001f);
  EXPECT_VEC_NEAR(unset.vz, (m3dV{0, 0, 1}), 0.0f);
}

TEST(M3dOBBFit, PrincipalFitRecoversABox) {
  m3dOBB src = Turned(30, {1, 2, 3}, {1, 4, 9});
  m3dV c[8];
  src.GetCorners(c);
  m3dOBB fit;
  m3dFitOBB(fit, c, 8);
  EXPECT_NEAR(fit.GetVolume(), src.GetVolume(), 1e-2f);
  EXPECT_VEC_NEAR(fit.GetCenter(), src.GetCenter(), 1e-3f);
  EXPECT_VEC_NEAR(m3dCross(fit.vx, fit.vy), fit.vz, 1e-4f);  // right-handed
  for (const m3dV &p : c) EXPECT_TRUE(fit.IsPointInsideTol(p, 1e-3f));

  // A flat rectangle tilted in space: no thickness along vx.
  m3dV rect[4] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 2}, {0, 2, 2}};
  m3dFitOBB(fit, rect, 4);
  EXPECT_NEAR(fit.size.x, 0.0f, 1e-4f);
  float sides[2] = {fit.size.y, fit.size.z};
  if (sides[0] > sides[1]) std::swap(sides[0], sides[1]);
  EXPECT_NEAR(sides[0], std::sqrt(8.0f), 1e-4f);
  EXPECT_NEAR(sides[1], 4.0f, 1e-4f);
}
