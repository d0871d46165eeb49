// m3dDMATRIX: the double-precision twin of m3dMATRIX, for products and
// inverses of camera and projection matrices that single precision would
// spoil.
#pragma once

#include <cstdint>

/*
 * m3dDMATRIX: sixteen doubles with exactly the layout and conventions of
 * m3dMATRIX (row-major, translation in row 3, row vectors, A x B applies A
 * first). Combine modes: 0 replace, 2 post-multiply, others pre-multiply.
 */
struct m3dDMATRIX {
  double m[4][4];

  void SetTranslationMatrix(double x, double y, double z);
  void Combine(const m3dDMATRIX &b, int32_t mode);
  bool Invert(m3dDMATRIX &out) const;  // false and out untouched when singular
  void Transpose();
  void GetTransposed(m3dDMATRIX &out) const;
};

// out = A x B; out may be A or B.
void m3dDMatrixMul(const m3dDMATRIX &a, const m3dDMATRIX &b, m3dDMATRIX &out);
