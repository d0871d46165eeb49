// Double-precision matrices: combine modes, aliasing products, inverse and
// its failure threshold.
#include "common/m3d/m3d_dmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
m3dDMATRIX Sample(double k) {
  m3dDMATRIX a;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a.m[i][j] = (i == j ? 3.0 : 0.0) + k * (i * 4 + j) / 16.0;
  return a;
}
bool Near(const m3dDMATRIX &a, const m3dDMATRIX &b, double tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > tol) return false;
  return true;
}
}  // namespace

TEST(M3dDMatrix, CombineModesAndAliasing) {
  const m3dDMATRIX a = Sample(1), b = Sample(-2);
  m3dDMATRIX ab, ba;
  m3dDMatrixMul(a, b, ab);
  m3dDMatrixMul(b, a, ba);
  const struct {
    int mode;
    const m3dDMATRIX *want;
  } cases[] = {{0, &b}, {1, &ba}, {2, &ab}, {3, &ba}};
  for (const auto &c : cases) {
    m3dDMATRIX m = a;
    m.Combine(b, c.mode);
    EXPECT_TRUE(Near(m, *c.want, 0)) << c.mode;
  }
  m3dDMATRIX x = a;
  m3dDMatrixMul(x, b, x);
  EXPECT_TRUE(Near(x, ab, 0));
  x = b;
  m3dDMatrixMul(a, x, x);
  EXPECT_TRUE(Near(x, ab, 0));

  m3dDMATRIX t;
  t.SetTranslationMatrix(1e9, 2, 3);
  EXPECT_EQ(t.m[3][0], 1e9);
  m3dDMATRIX tt;
  t.GetTransposed(tt);
  EXPECT_EQ(tt.m[0][3], 1e9);
  tt.Transpose();
  EXPECT_TRUE(Near(tt, t, 0));
}

TEST(M3dDMatrix, InverseThreshold) {
  const m3dDMATRIX a = Sample(1);
  m3dDMATRIX inv, p;
  ASSERT_TRUE(a.Invert(inv));
  m3dDMatrixMul(a, inv, p);
  m3dDMATRIX id;
  id.SetTranslationMatrix(0, 0, 0);
  EXPECT_TRUE(Near(p, id, 1e-12));

  // det = 1e-15 fails and leaves out alone; det = 1e-13 inverts.
  m3dDMATRIX small;
  small.SetTranslationMatrix(0, 0, 0);
  small.m[0][0] = 1e-15;
  m3dDMATRIX out = a;
  EXPECT_FALSE(small.Invert(out));
  EXPECT_EQ(std::memcmp(&out, &a, sizeof out), 0);
  small.m[0][0] = 1e-13;
  ASSERT_TRUE(small.Invert(out));
  EXPECT_NEAR(out.m[0][0], 1e13, 1);
}
