#include "common/m3d/curve/m3d_curve.h"

#include <memory>

#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
std::unique_ptr<m3dCURVE> Scalar(int kind, std::initializer_list<std::pair<float, float>> keys) {
  std::unique_ptr<m3dCURVE> c(m3dCreateCurve(kind, static_cast<int32_t>(keys.size())));
  int i = 0;
  for (auto &k : keys) c->SetKey(i++, k.first, k.second);
  return c;
}
}  // namespace

TEST(M3dCurve, CountersResetAndMerge) {
  m3dCOUNTERS a, r;
  a.Reset();
  a.c0 = 3, a.maxValue = 7, a.minValue = 2, a.c10 = 1;
  r.Reset();
  EXPECT_EQ(r.minValue, 134217727);
  m3dCOUNTERS m = a;
  m.Merge(r);
  EXPECT_EQ(m.minValue, 2);
  EXPECT_EQ(m.maxValue, 7);
  m.Merge(a);
  EXPECT_EQ(m.c0, 6);
  EXPECT_EQ(m.c10, 2);
}

TEST(M3dCurve, KeySearch) {
  auto c = Scalar(0, {{0, 0}, {1, 0}, {2, 0}});
  struct Case {
    float x;
    int32_t i;
  } cases[] = {{1, 1}, {0.5f, 0}, {0, -1}, {2, -2}, {5, -2}, {NAN, -1}};
  for (const Case &k : cases) EXPECT_EQ(c->FindKey(k.x), k.i) << k.x;

  auto one = Scalar(0, {{3, 9}});
  EXPECT_EQ(one->FindKey(100), -1);
  EXPECT_FLOAT_EQ(one->EvaluateScalar(-50), 9.0f);

  // Implicit positions stepping by 2: keys at 0, 2, 4, 6.
  std::unique_ptr<m3dCURVE> imp(m3dCreateCurve(0, 4));
  imp->flags = m3dCURVE_IMPLICIT | m3dCURVE_STEP2;
  EXPECT_EQ(imp->FindKey(3), 1);
  EXPECT_EQ(imp->FindKey(5.999999f), -2);
  EXPECT_EQ(imp->FindKey(0.0000015f), -1);
  EXPECT_EQ(imp->GetX(3), 6.0f);
  imp->SetX(1, 99);  // positions are implicit: nothing changes
  EXPECT_EQ(imp->GetX(1), 2.0f);

  auto same = Scalar(0, {{1, 0}, {1, 5}});
  EXPECT_EQ(same->FindKey(1), -1);
  EXPECT_EQ(same->FindKey(1.0001f), -2);
}

TEST(M3dCurve, EditingCopyingAndBadIndices) {
  auto c = Scalar(0, {{0, 1}, {1, 2}});
  c->RemoveKeys(0, 1);
  EXPECT_EQ(c->keyCount, 1);
  EXPECT_EQ(c->GetScalar(0), 2.0f);
  c->RemoveKeys(0, 1);  // one key: nothing
  EXPECT_EQ(c->keyCount, 1);
  c->InsertKeys(0, 2);
  c->SetKey(0, -2, 5);
  c->SetKey(1, -1, 6);
  EXPECT_EQ(c->keyCount, 3);
  EXPECT_EQ(c->GetX(2), 1.0f);
  EXPECT_EQ(c->GetScalar(2), 2.0f);
  c->AppendKeys(1);
  EXPECT_EQ(c->keyCount, 4);
  EXPECT_EQ(c->dataBytes, 32);

  // Copies own their storage.
  std::unique_ptr<m3dCURVE> clone(c->Clone());
  ASSERT_NE(clone, nullptr);
  clone->SetKey(0, -2, 100);
  EXPECT_EQ(c->GetScalar(0), 5.0f);
  m3dCURVE_LINEAR empty;
  m3dCURVE_LINEAR copy(empty);
  EXPECT_EQ(copy.data, nullptr);
  m3dCURVE_LINEAR copied(*static_cast<m3dCURVE_LINEAR *>(c.get()));
  copied.SetKey(1, -1, 77);
  EXPECT_EQ(c->GetScalar(1), 6.0f);

  // Out-of-range indices neither write nor read outside the storage.
  c->SetKey(10, 0, 1);
  c->SetX(-1, 3);
  EXPECT_EQ(c->GetScalar(10), 0.0f);
  EXPECT_EQ(c->GetX(-5), 0.0f);

  c->flags = m3dCURVE_COMPRESSED;
  float v = 42;
  c->SetValue(0, &v);  // compressed storage is read-only
  c->flags = 0;
  EXPECT_EQ(c->GetScalar(0), 5.0f);

  m3dCURVE_BSPLINE spline;
  EXPECT_EQ(spline.Clone(), nullptr);  // the factory does not make kind 10
  EXPECT_EQ(m3dCreateCurve(4, 2), nullptr);

  std::unique_ptr<m3dCURVE> z(m3dCreateCurve(0, 2));
  z->ResizeZeroed(5);
  EXPECT_EQ(z->GetScalar(4), 0.0f);
  EXPECT_EQ(z->GetX(3), 0.0f);
}

TEST(M3dCurve, KindsEvaluate) {
  auto lin = Scalar(0, {{0, 1}, {1, 3}});
  EXPECT_FLOAT_EQ(lin->EvaluateScalar(0.25f), 1.5f);
  EXPECT_FLOAT_EQ(lin->EvaluateScalar(-1), 1.0f);
  EXPECT_FLOAT_EQ(lin->EvaluateScalar(7), 3.0f);
  auto tight = Scalar(0, {{0, 1}, {0.0000005f, 3}});
  EXPECT_FLOAT_EQ(tight->EvaluateScalar(0.0000002f), 1.0f);
  std::unique_ptr<m3dCURVE> p3(m3dCreateCurve(2, 2));
  p3->SetKey(0, 0, m3dV{0, 0, 0});
  p3->SetKey(1, 0.0000005f, m3dV{2, 4, 6});
  float v[4];
  p3->Evaluate(0.0000002f, v);
  EXPECT_FLOAT_EQ(v[1], 2.0f);  // degenerate interval: the average

  std::unique_ptr<m3dCURVE> herm(m3dCreateCurve(3, 2));
  herm->SetKey(0, 0, 0, 0, 1);
  herm->SetKey(1, 1, 1, 1, 0);
  EXPECT_FLOAT_EQ(herm->EvaluateScalar(0.5f), 0.5f);

  auto poly = Scalar(6, {{0, 0}, {1, 1}, {2, 4}});
  EXPECT_FLOAT_EQ(poly->EvaluateScalar(1.5f), 2.25f);
  EXPECT_FLOAT_EQ(poly->EvaluateScalar(3), 4.0f);

  m3dCURVE_BSPLINE b;
  b.Resize(3);
  b.SetKey(0, 0, 0);
  b.SetKey(1, 1, 1);
  b.SetKey(2, 2, 0);
  EXPECT_NEAR(b.EvaluateScalar(0.5f), 0.6875f, 1e-6f);
  // Five keys: the tridiagonal solve keeps the curve through every key.
  m3dCURVE_BSPLINE b5;
  b5.Resize(5);
  const float vals[5] = {0, 2, 1, 3, 0};
  for (int i = 0; i < 5; ++i) b5.SetKey(i, static_cast<float>(i), vals[i]);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(b5.EvaluateScalar(static_cast<float>(i) + 1e-5f), vals[i], 1e-3f);

  std::unique_ptr<m3dCURVE> q(m3dCreateCurve(7, 2));
  q->SetKey(0, 0, m3dV4{1, 0, 0, 0});
  q->SetKey(1, 1, m3dV4{0.70710678f, 0, 0.70710678f, 0});
  q->Evaluate(0.5f, v);
  EXPECT_NEAR(v[0], 0.9238795f, 1e-5f);
  EXPECT_NEAR(v[2], 0.3826834f, 1e-5f);

  m3dCURVE_LINEAR none;
  v[0] = 9;
  none.Evaluate(1, v);  // an empty curve is zero everywhere
  EXPECT_EQ(v[0], 0.0f);
}

TEST(M3dCurve, NearestClosestResampleBounds) {
  std::unique_ptr<m3dCURVE> p(m3dCreateCurve(2, 3));
  p->SetKey(0, 0, m3dV{0, 0, 0});
  p->SetKey(1, 1, m3dV{10, 0, 0});
  p->SetKey(2, 2, m3dV{10, 10, 0});
  float v[3];
  p->EvaluateNearest(0.5f, v);
  EXPECT_EQ(v[0], 10.0f);  // halfway: the later key
  p->EvaluateNearest(0.4f, v);
  EXPECT_EQ(v[0], 0.0f);
  int32_t idx;
  float t;
  m3dV cp;
  EXPECT_FLOAT_EQ(p->ClosestPoint({12, 5, 0}, &idx, &t, &cp), 2.0f);
  EXPECT_EQ(idx, 1);
  EXPECT_FLOAT_EQ(t, 0.5f);
  std::unique_ptr<m3dCURVE> single(m3dCreateCurve(2, 1));
  single->SetKey(0, 0, m3dV{0, 0, 0});
  EXPECT_EQ(single->ClosestPoint({1, 1, 1}, &idx, &t, &cp), 2000000.0f);
  EXPECT_EQ(idx, -1);

  auto lin = Scalar(0, {{0, 0}, {3, 3}});
  std::unique_ptr<m3dCURVE> r(lin->Resample(0, 3, 1));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->keyCount, 4);
  EXPECT_EQ(r->GetX(3), 3.0f);
  EXPECT_EQ(r->GetScalar(2), 2.0f);
  r.reset(lin->Resample(0, 3.5f, 1));
  EXPECT_EQ(r->keyCount, 5);
  EXPECT_EQ(lin->Resample(0, 3, 0), nullptr);
  float lo, hi;
  lin->ValueBounds(0, 10, 1, &lo, &hi);  // two keys: only x = 0 and x = 1 are sampled
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 1.0f);
  EXPECT_TRUE(r->HasUnitSpacing());
  float ka[2], kb[2];
  EXPECT_TRUE(lin->GetBracketKeys(1, ka, kb));
  EXPECT_EQ(kb[0], 3.0f);
  EXPECT_FALSE(lin->GetBracketKeys(9, ka, kb));
  EXPECT_EQ(ka[1], 3.0f);
}

TEST(M3dCurve, SharedFormCountsReferences) {
  auto *s = new m3dCURVE_SHARED<m3dCURVE_LINEAR>();
  EXPECT_EQ(s->refCount, 1);
  s->AddRef();
  EXPECT_FALSE(s->Release());
  EXPECT_TRUE(s->Release());
}
