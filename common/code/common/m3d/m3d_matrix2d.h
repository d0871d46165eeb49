// m3dMATRIX2 and m3dMATRIX3: 2 x 2 matrices and 3 x 3 matrices used as 2D
// affine transforms, with the segment and triangle maps built from them.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

/*
 * m3dMATRIX2: four floats, row-major. Its rotation is [[c, -s], [s, c]].
 * Combine modes: 0 replace, 2 M x other, anything else other x M.
 */
struct m3dMATRIX2 {
  float m[2][2];

  void SetIdentity();
  void SetRotationDeg(float deg);
  void RotateDeg(float deg, int32_t mode);
  void Combine(const m3dMATRIX2 &b, int32_t mode);
  bool Invert(m3dMATRIX2 &out) const;  // out may be this; false (untouched) when |det| < 1e-6
  bool InvertInPlace() { return Invert(*this); }
  float Determinant() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
};

/*
 * m3dMATRIX3: nine floats, row-major. As a 2D affine transform it acts on row
 * vectors (x, y, 1) x M: the upper-left 2 x 2 is the linear part and row 2
 * the translation. Its rotation setter is [[c, -s], [s, c]] with m22 = 0,
 * while Rotate2DDeg combines [[c, s], [-s, c]] (counter-clockwise for row
 * vectors); callers rely on each as it is.
 */
struct m3dMATRIX3 {
  float m[3][3];

  void SetIdentity();
  void SetRotation2DDeg(float deg);
  void Rotate2DDeg(float deg, int32_t mode);
  void Scale2D(float sx, float sy, int32_t mode);      // other modes: no change
  void Translate2D(float tx, float ty, int32_t mode);  // other modes: no change
  void Combine(const m3dMATRIX3 &b, int32_t mode);
  // Inverts the linear part into out's upper-left 2 x 2; the rest of out is
  // not written.
  bool InvertLinear2D(m3dMATRIX3 &out) const;
  void GetTranslation2D(m3dV2 &out) const { out = {m[2][0], m[2][1]}; }
  float Determinant() const;
};

// Maps A onto C and the direction of B - A onto that of D - C, scaled by
// |D - C| / |B - A| (1 when B - A is degenerate).
void m3dAffine2DFromSegments(m3dMATRIX3 &out, const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, const m3dV2 &d);
// The affine transform taking the first three vertices of t onto those of u;
// false (out untouched) when t is degenerate.
bool m3dAffine2DFromTriangles(m3dMATRIX3 &out, const m3dV2 *t, const m3dV2 *u);
