// Element-type-generic 4 x 4 matrix routines shared by the single- and
// double-precision matrices (m3dMATRIX, m3dDMATRIX). Only their two source
// files include this: the templates stay out of the public headers.
#pragma once

#include <cmath>
#include <cstdint>

namespace m3dm4 {

// Cofactor inverse of a. The determinant is formed in T and judged in double
// (NaN fails the test too); false leaves out untouched.
template <typename T>
bool InvertCofactor(const T (&a)[4][4], T (&out)[4][4]) {
  // 2 x 2 sub-determinants of rows 0-1 and of rows 2-3.
  const T s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const T s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const T s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const T s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const T s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const T s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const T c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const T c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const T c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const T c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const T c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const T c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  T adj[4][4];
  adj[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
  adj[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
  adj[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
  adj[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
  adj[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
  adj[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
  adj[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
  adj[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
  adj[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
  adj[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
  adj[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
  adj[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
  adj[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
  adj[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
  adj[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
  adj[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;

  // Expansion along row 3.
  const double det =
      static_cast<double>(a[3][0] * adj[0][3] + a[3][1] * adj[1][3] + a[3][2] * adj[2][3] + a[3][3] * adj[3][3]);
  if (!(std::fabs(det) >= 1e-14)) return false;
  const double inv = 1.0 / det;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = static_cast<T>(adj[i][j] * inv);
  return true;
}

// The scalar product A x B through a temporary, so out may be a or b.
template <typename MATRIX>
void Multiply(const MATRIX &a, const MATRIX &b, MATRIX &out) {
  MATRIX t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = t;
}

template <typename T>
void TransposeInPlace(T (&m)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const T t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
}

// Through a temporary, so out may be m itself.
template <typename MATRIX>
void Transposed(const MATRIX &m, MATRIX &out) {
  MATRIX t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t.m[i][j] = m.m[j][i];
  out = t;
}

// The combine modes: 0 replaces, 2 appends b (self x b), any other prepends
// it (b x self). MUL(a, b, out) must allow out to alias a or b.
template <typename MATRIX, void (*MUL)(const MATRIX &, const MATRIX &, MATRIX &)>
void Combine(MATRIX &self, const MATRIX &b, int32_t mode) {
  if (mode == 0)
    self = b;
  else if (mode == 2)
    MUL(self, b, self);
  else
    MUL(b, self, self);
}

}  // namespace m3dm4
