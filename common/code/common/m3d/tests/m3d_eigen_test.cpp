#include "common/m3d/m3d_eigen.h"

#include <algorithm>

#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
float Det(const m3dV v[3]) { return m3dDot(m3dCross(v[0], v[1]), v[2]); }
}  // namespace

TEST(M3dEigen, IterativeSolverDiagonalCases) {
  float val[3];
  m3dV vec[3];
  EXPECT_EQ(m3dSymEigenIterative(1, 0, 0, 1, 0, 1, false, false, val, vec), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(val[k], 1.0f);
  EXPECT_VEC_NEAR(vec[0], (m3dV{1, 0, 0}), 0.0f);
  EXPECT_VEC_NEAR(vec[2], (m3dV{0, 0, 1}), 0.0f);

  m3dSymEigenIterative(3, 0, 0, 1, 0, 2, true, false, val, vec);
  EXPECT_EQ(val[0], 1.0f);
  EXPECT_EQ(val[1], 2.0f);
  EXPECT_EQ(val[2], 3.0f);
  EXPECT_NEAR(std::fabs(vec[0].y), 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(vec[1].z), 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(vec[2].x), 1.0f, 1e-6f);
  EXPECT_NEAR(Det(vec), 1.0f, 1e-6f);
}

TEST(M3dEigen, SolversAgreeOnAGeneralMatrix) {
  // A = R diag(1, 4, 9) R^T for a known rotation: check A v = lambda v.
  const float a00 = 5.0f, a01 = 2.0f, a02 = -1.0f, a11 = 3.0f, a12 = 0.5f, a22 = 6.0f;
  auto apply = [&](const m3dV &v) {
    return m3dV{a00 * v.x + a01 * v.y + a02 * v.z, a01 * v.x + a11 * v.y + a12 * v.z,
                a02 * v.x + a12 * v.y + a22 * v.z};
  };
  for (bool aggressive : {false, true}) {
    float val[3];
    m3dV vec[3];
    int it = m3dSymEigenIterative(a00, a01, a02, a11, a12, a22, true, aggressive, val, vec);
    EXPECT_GT(it, 0);
    EXPECT_LE(it, 300);
    EXPECT_LE(val[0], val[1]);
    EXPECT_LE(val[1], val[2]);
    EXPECT_NEAR(Det(vec), 1.0f, 1e-5f);
    for (int k = 0; k < 3; ++k) EXPECT_VEC_NEAR(apply(vec[k]), vec[k] * val[k], 1e-4f);
  }
  m3dV v[3];
  ASSERT_TRUE(m3dSymEigenClosedForm(a00, a11, a22, a01, a02, a12, v[0], v[1], v[2]));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(m3dLength(v[k]), 1.0f, 1e-5f);
    m3dV av = apply(v[k]);
    float lambda = m3dDot(av, v[k]);
    EXPECT_VEC_NEAR(av, v[k] * lambda, 1e-3f);
  }
  // Repeated eigenvalues still give an orthogonal set.
  ASSERT_TRUE(m3dSymEigenClosedForm(2, 2, 5, 0, 0, 0, v[0], v[1], v[2]));
  EXPECT_LE(std::fabs(m3dDot(v[0], v[1])), 0.1f);
  EXPECT_LE(std::fabs(m3dDot(v[0], v[2])), 0.1f);
  EXPECT_LE(std::fabs(m3dDot(v[1], v[2])), 0.1f);
}

TEST(M3dEigen, Helpers) {
  float r[3];
  ASSERT_TRUE(m3dCubicRoots(-6, 11, -6, r[0], r[1], r[2]));
  std::sort(r, r + 3);
  EXPECT_NEAR(r[0], 1.0f, 1e-4f);
  EXPECT_NEAR(r[1], 2.0f, 1e-4f);
  EXPECT_NEAR(r[2], 3.0f, 1e-4f);
  EXPECT_FALSE(m3dCubicRoots(0, 0, 1, r[0], r[1], r[2]));
  ASSERT_TRUE(m3dCubicRoots(-3, 3, -1, r[0], r[1], r[2]));  // (x - 1)^3
  EXPECT_FLOAT_EQ(r[0], 1.0f);

  float c, s;
  m3dGivensCosSin(0, 0, c, s);
  EXPECT_EQ(c, -1.0f);
  EXPECT_EQ(s, 0.0f);
  m3dGivensCosSin(3, 4, c, s);
  EXPECT_FLOAT_EQ(c, -0.6f);
  EXPECT_FLOAT_EQ(s, -0.8f);

  struct Case {
    float d[3];
    int i[3];
    bool even;
  } cases[] = {{{2, 1, 1.5f}, {1, 2, 0}, true},  {{2, 1, 3}, {1, 0, 2}, false}, {{3, 2, 1}, {2, 1, 0}, false},
               {{1, 2, 0}, {2, 0, 1}, true},     {{1, 2, 3}, {0, 1, 2}, true},  {{1, 3, 2}, {0, 2, 1}, false}};
  for (const Case &k : cases) {
    int i0, i1, i2;
    EXPECT_EQ(m3dSortThree(k.d[0], k.d[1], k.d[2], i0, i1, i2), k.even);
    EXPECT_EQ(i0, k.i[0]);
    EXPECT_EQ(i1, k.i[1]);
    EXPECT_EQ(i2, k.i[2]);
  }
}
