// Rigid and scaled transforms: matrix round trips (mirrors included),
// inversion, composition modes, conjugation and the 40-byte stream form.
#include "common/m3d/m3d_xform.h"

#include <cstring>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "m3d_test_util.h"

TEST(M3dXform, RigidMatrixPointsAndInverse) {
  m3dXFORM x;
  x.Set({1, 2, 3}, QuatAbout(70, {1, 2, 0}));
  m3dMATRIX m;
  x.ToMatrix(m);
  m3dV p{4, -5, 6}, a, b;
  x.TransformPoint(p, a);
  EXPECT_TRUE(VecNear(a, m.TransformPoint(p)));
  m3dMATRIX scaled = m;
  scaled.Scale(3, 3, 3, 1);
  m3dXFORM back;
  back.FromMatrix(scaled);
  EXPECT_TRUE(back.IsNearlyEqual(x, 1e-5f) || QuatSameRotation(back.rot, x.rot));

  m3dXFORM inv;
  x.GetInverse(inv);
  inv.TransformPoint(a, b);
  EXPECT_TRUE(VecNear(b, p, 1e-5f));
  m3dXFORM id;
  id.SetIdentity();
  id.Invert();
  EXPECT_TRUE(id.IsNearlyIdentity(1e-7f));
  EXPECT_FALSE(x.IsNearlyEqual(x, 0));  // strictly below the tolerance

  m3dXFORM y, xy;
  y.Set({0, 0, 5}, QuatAbout(-30, {0, 0, 1}));
  x.Compose(y, xy);
  m3dV viaY;
  y.TransformPoint(p, viaY);
  x.TransformPoint(viaY, b);
  xy.TransformPoint(p, a);
  EXPECT_TRUE(VecNear(a, b, 1e-5f));

  m3dXFORM d;
  m3dXformDelta(y, xy, d);
  EXPECT_TRUE(VecNear(d.pos, xy.pos - y.pos));
  m3dQUAT again;
  m3dQUAT::Mul(d.rot, y.rot, again);
  EXPECT_TRUE(QuatSameRotation(again, xy.rot));
}

TEST(M3dXform, ConjugateAndMatrixApplication) {
  m3dXFORM t, x, out;
  t.Set({1e-7f, 0, 0}, {1 - 1e-7f, 0, 0, 0});
  x.Set({3, 4, 5}, QuatAbout(40, {0, 1, 0}));
  t.Conjugate(x, out);
  EXPECT_EQ(std::memcmp(&out, &x, sizeof out), 0);

  // A real conjugation: T o X o T^-1 acts as X in T's frame.
  t.Set({2, 0, 0}, QuatAbout(90, {0, 0, 1}));
  t.Conjugate(x, out);
  m3dXFORM tinv, tmp, want;
  t.GetInverse(tinv);
  t.Compose(x, tmp);
  tmp.Compose(tinv, want);
  EXPECT_TRUE(out.IsNearlyEqual(want, 1e-5f));
  m3dXFORM inPlace = x;
  t.ConjugateInPlace(inPlace);
  EXPECT_TRUE(inPlace.IsNearlyEqual(want, 1e-5f));

  m3dMATRIX m;
  m.SetScaleMatrix(2, 2, 2);
  m.Translate(1, 1, 1, 0);
  m3dMATRIX a = m;
  t.ApplyToMatrix(a, 0);
  m3dMATRIX tm;
  t.ToMatrix(tm);
  EXPECT_TRUE(MatNear(a, tm));
  a = m;
  t.ApplyDeltaToMatrix(a);
  EXPECT_TRUE(VecNear(a.GetTranslation(), {3, 1, 1}));  // pos added unrotated
  EXPECT_TRUE(VecNear(a.GetRow(0), {0, 1, 0}));          // unit rows
}

TEST(M3dScaledXform, PointsDirectionsAndInverse) {
  m3dSCALED_XFORM s;
  s.Set({1, 2, 3}, QuatAbout(30, {0, 1, 0}), {2, 2, 2});
  const m3dV p{1, -1, 4};
  m3dV a, b;
  s.TransformPoint(p, a);
  m3dSCALED_XFORM inv;
  s.GetInverse(inv);
  inv.TransformPoint(a, b);
  EXPECT_TRUE(VecNear(b, p, 1e-5f));
  s.InverseTransformPoint(a, b);
  EXPECT_TRUE(VecNear(b, p, 1e-5f));
  m3dSCALED_XFORM id;
  id.SetIdentity();
  id.Invert();
  EXPECT_TRUE(VecNear(id.scale, {1, 1, 1}));

  m3dSCALED_XFORM flat;
  flat.Set({0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1});
  flat.InverseTransformDir({3, 4, 5}, a);
  EXPECT_TRUE(VecNear(a, {3, 0, 5}));
  m3dMATRIX m;
  s.ToMatrix(m);
  s.TransformDir({0, 0, 1}, a);
  EXPECT_TRUE(VecNear(a, m.TransformDir({0, 0, 1})));
}

TEST(M3dScaledXform, MirroredMatrixRoundTrip) {
  m3dMATRIX m;
  m.SetRotationEulerDeg(10, 20, 30);
  m.Scale(-2, 3, 4, 1);
  m.Translate(5, 6, 7, 0);
  m3dSCALED_XFORM s;
  s.FromMatrix(m);
  EXPECT_NEAR(s.scale.x, -2, 1e-5f);
  EXPECT_NEAR(s.scale.y, 3, 1e-5f);
  m3dMATRIX back;
  s.ToMatrix(back);
  EXPECT_TRUE(MatNear(back, m, 1e-5f));
}

TEST(M3dScaledXform, CombineModes) {
  m3dSCALED_XFORM a, b;
  a.Set({1, 0, 0}, QuatAbout(90, {0, 0, 1}), {2, 2, 2});
  b.Set({0, 1, 0}, QuatAbout(45, {1, 0, 0}), {1, 3, 1});
  m3dSCALED_XFORM ab, ba;
  m3dSCALED_XFORM::Compose(a, b, ab);
  m3dSCALED_XFORM::Compose(b, a, ba);
  EXPECT_TRUE(VecNear(ab.pos, {-1, 0, 0}));  // 90 about Z turns (0, 2, 0) to (-2, 0, 0)
  struct Case {
    int mode;
    const m3dSCALED_XFORM *want;
  } cases[] = {{0, &b}, {1, &ab}, {2, &ba}, {3, &a}};
  for (const Case &c : cases) {
    m3dSCALED_XFORM m = a;
    m.Combine(b, c.mode);
    EXPECT_TRUE(m.IsNearlyEqual(*c.want, 1e-6f)) << c.mode;
  }

  m3dSCALED_XFORM t;
  t.Set({1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1});
  t.Scale({2, 2, 2}, 0);
  EXPECT_TRUE(VecNear(t.scale, {2, 2, 2}));
  EXPECT_TRUE(VecNear(t.pos, {2, 0, 0}));
  t.Scale({3, 3, 3}, 1);
  EXPECT_TRUE(VecNear(t.pos, {2, 0, 0}));
  t.Scale({9, 9, 9}, 5);
  EXPECT_TRUE(VecNear(t.scale, {6, 6, 6}));
  t.SetRot(QuatAbout(90, {0, 0, 1}));
  t.Translate({1, 0, 0}, 1);  // local axes, scaled
  EXPECT_TRUE(VecNear(t.pos, {2, 6, 0}));
  t.Translate({1, 0, 0}, 2);
  EXPECT_TRUE(VecNear(t.pos, {3, 6, 0}));
  t.Translate({0, 0, 0}, 0);
  EXPECT_TRUE(VecNear(t.pos, {0, 0, 0}));

  m3dSCALED_XFORM piv;
  piv.SetRotationAboutPivot({1, 1, 0}, {0, 0, 1}, 90);
  m3dV out;
  piv.TransformPoint({1, 1, 0}, out);
  EXPECT_TRUE(VecNear(out, {1, 1, 0}));
  piv.TransformPoint({2, 1, 0}, out);
  EXPECT_TRUE(VecNear(out, {1, 2, 0}));
}

TEST(M3dScaledXform, StreamFormIsFortyBytes) {
  m3dSCALED_XFORM s;
  s.Set({1, 2, 3}, {0.5f, 0.5f, -0.5f, 0.5f}, {4, 5, 6});
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  s.Write(&w);
  ASSERT_EQ(w.GetSize(), 40);
  apMEM_STREAM r(w.GetBuffer(), 40, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  m3dSCALED_XFORM back;
  back.Read(&r);
  EXPECT_EQ(std::memcmp(&back, &s, 40), 0);
}
