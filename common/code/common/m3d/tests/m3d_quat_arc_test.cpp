// Rotation arcs and turning steps.
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "m3d_test_util.h"

namespace {
m3dQUAT About(float deg, m3dV axis) {
  m3dQUAT q;
  m3dQUAT::FromAxisAngleDeg(q, deg, axis);
  return q;
}
const m3dQUAT kId{1, 0, 0, 0};
}  // namespace

TEST(M3dArc, ShortestArc) {
  m3dQUAT q;
  m3dQUAT::FromArc(q, {0, 0, 1}, {3, 0, 0});
  EXPECT_TRUE(QuatSameRotation(q, About(90, {0, 1, 0})));
  m3dV r;
  m3dQUAT::RotateVec(q, {0, 0, 1}, r);
  EXPECT_TRUE(VecNear(r, {1, 0, 0}));
  // Opposite, parallel or zero directions: identity, not an arbitrary half turn.
  const m3dV pairs[][2] = {{{0, 0, 1}, {0, 0, -2}}, {{1, 1, 0}, {2, 2, 0}}, {{0, 0, 0}, {1, 0, 0}}};
  for (const auto &p : pairs) {
    m3dQUAT::FromArc(q, p[0], p[1]);
    EXPECT_TRUE(m3dQUAT::NearlyEqual(q, kId, 1e-9f));
    m3dMATRIX m;
    m.SetRotationArc(p[0], p[1]);
    if (m3dLengthSq(p[0]) > 0) {
      EXPECT_TRUE(MatNear(m, m3dIdentityMatrix()));
    }
  }
  // The matrix form treats a zero direction as +Y.
  m3dMATRIX m;
  m.SetRotationArc({0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(VecNear(m.TransformDir({0, 1, 0}), {1, 0, 0}));
}

TEST(M3dArc, FractionLimitedAndStep) {
  m3dQUAT q;
  EXPECT_TRUE(m3dQUAT::FromArcFraction(q, {1, 0, 0}, {0, 1, 0}, 0.5f));
  EXPECT_TRUE(QuatSameRotation(q, About(45, {0, 0, 1})));
  EXPECT_FALSE(m3dQUAT::FromArcFraction(q, {0, 0, 0}, {0, 1, 0}, 0.5f));
  EXPECT_TRUE(m3dQUAT::NearlyEqual(q, kId, 1e-9f));

  EXPECT_TRUE(m3dQUAT::FromArcLimited(q, {1, 0, 0}, {0, 1, 0}, 30));
  EXPECT_TRUE(QuatSameRotation(q, About(30, {0, 0, 1})));
  EXPECT_TRUE(m3dQUAT::FromArcLimited(q, {1, 0, 0}, {0, 1, 0}, -10));
  EXPECT_TRUE(m3dQUAT::NearlyEqual(q, kId, 1e-7f));

  const auto dir = [](float deg) { return m3dV{std::cos(deg * M3D_DEG2RAD), std::sin(deg * M3D_DEG2RAD), 0}; };
  struct Case {
    float theta, fraction, maxStep, tol, want;
  } cases[] = {{10, 0.5f, 3, 2, 3}, {10, 1, 20, 2, 8}, {1.5f, 1, 20, 2, 0}};
  for (const Case &c : cases) {
    EXPECT_TRUE(m3dQUAT::FromArcStep(q, {1, 0, 0}, dir(c.theta), c.fraction, c.maxStep, c.tol));
    EXPECT_TRUE(QuatSameRotation(q, About(c.want, {0, 0, 1}), 1e-5f)) << c.theta << " " << c.fraction;
  }
}

TEST(M3dArc, TurnsAboutAnAxis) {
  const m3dV a{0, 0, 1};
  const m3dV b{std::sin(-40 * M3D_DEG2RAD), 0.3f, std::cos(-40 * M3D_DEG2RAD)};  // -40 about +Y, tilted
  m3dQUAT q = {7, 7, 7, 7};
  EXPECT_FALSE(m3dQUAT::FromAxisTurnStep(q, a, b, {0, 0, 0}, 0.25f, 5, 1));
  EXPECT_EQ(q.w, 7);
  EXPECT_TRUE(m3dQUAT::FromAxisTurnStep(q, a, b, {0, 1, 0}, 0.25f, 5, 1));
  EXPECT_TRUE(QuatSameRotation(q, About(-5, {0, 1, 0})));
  EXPECT_TRUE(m3dQUAT::FromAxisTurnStep(q, a, b, {0, 1, 0}, 1, 90, 1));  // stops 1 short
  EXPECT_TRUE(QuatSameRotation(q, About(-39, {0, 1, 0}), 1e-5f));
  EXPECT_TRUE(m3dQUAT::FromAxisTurnStep(q, a, b, {0, 1, 0}, 1, 90, 50));  // inside the dead zone
  EXPECT_TRUE(m3dQUAT::NearlyEqual(q, kId, 1e-9f));

  EXPECT_FALSE(m3dQUAT::FromAxisTurnLimited(q, a, b, {0, 0, 0}, 10));
  EXPECT_TRUE(m3dQUAT::FromAxisTurnLimited(q, a, b, {0, 1, 0}, -10));
  EXPECT_TRUE(QuatSameRotation(q, About(-10, {0, 1, 0})));
}

TEST(M3dArc, RotateTowards) {
  m3dQUAT out;
  m3dQUAT::RotateTowards(kId, About(90, {1, 0, 0}), 30, out);
  EXPECT_TRUE(QuatSameRotation(out, About(30, {1, 0, 0})));
  m3dQUAT::RotateTowards(kId, kId, 30, out);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(out, kId, 1e-9f));
  // From a non-identity start: the result is a step applied after q.
  const m3dQUAT q = About(20, {0, 0, 1}), r = About(80, {0, 0, 1});
  m3dQUAT::RotateTowards(q, r, 25, out);
  EXPECT_TRUE(QuatSameRotation(out, About(45, {0, 0, 1})));
  // 200 degrees away with max 360: the full 200 the long way, no shortest-path flip.
  m3dQUAT t = About(200, {0, 1, 0});
  m3dQUAT in = kId;
  m3dQUAT::RotateTowards(in, t, 360);
  EXPECT_TRUE(m3dQUAT::NearlyEqual(in, t, 1e-5f));
}

TEST(M3dArc, PivotForms) {
  const m3dV p{1, 2, 3};
  m3dMATRIX m;
  m.SetRotationArcAboutPoint(p, {1, 0, 0}, {0, 0, 1});
  EXPECT_TRUE(VecNear(m.TransformPoint(p), p));
  EXPECT_TRUE(VecNear(m.TransformPoint(p + m3dV{1, 0, 0}), p + m3dV{0, 0, 1}));
  m.SetRotationAxisAngleAboutPoint(p, {0, 1, 0}, 90);
  EXPECT_TRUE(VecNear(m.TransformPoint(p), p));
  EXPECT_TRUE(VecNear(m.TransformPoint(p + m3dV{0, 0, 1}), p + m3dV{1, 0, 0}));
  m.SetRotationAboutNormalDeg({1, 0, 0}, {0, 1, 0}, 90);  // about +Z
  EXPECT_TRUE(VecNear(m.TransformDir({1, 0, 0}), {0, 1, 0}));
  m.SetRotationAboutNormalDeg({1, 0, 0}, {2, 0, 0}, 90);
  EXPECT_TRUE(MatNear(m, m3dIdentityMatrix()));
}
