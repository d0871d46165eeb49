// Double-precision matrix: translation, combine, product, cofactor inverse,
// transpose.
#include "common/m3d/m3d_dmatrix.h"

#include "common/m3d/m3d_matrix4_inl.h"

void m3dDMATRIX::SetTranslationMatrix(double x, double y, double z) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

void m3dDMATRIX::Combine(const m3dDMATRIX &b, int32_t mode) {
  m3dm4::Combine<m3dDMATRIX, m3dDMatrixMul>(*this, b, mode);
}

void m3dDMatrixMul(const m3dDMATRIX &a, const m3dDMATRIX &b, m3dDMATRIX &out) { m3dm4::Multiply(a, b, out); }

bool m3dDMATRIX::Invert(m3dDMATRIX &out) const { return m3dm4::InvertCofactor(m, out.m); }

void m3dDMATRIX::Transpose() { m3dm4::TransposeInPlace(m); }

void m3dDMATRIX::GetTransposed(m3dDMATRIX &out) const { m3dm4::Transposed(*this, out); }
