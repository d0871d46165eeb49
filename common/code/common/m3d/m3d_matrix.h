// m3dMATRIX: the engine's 4 x 4 single-precision transform, its builders,
// combine modes, algebra, scale handling and bulk transforms.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dQUAT;
struct m3dPOLYGON3D;

// Result of m3dMATRIX::Check: the first test that failed.
enum class m3dMATRIX_CHECK_RESULT : int32_t {
  NO_ERRORS = 0,
  ELEMENT_IS_INVALID = 1,      // infinite or not a number
  LAST_COLUMN_IS_INVALID = 2,  // fourth column not (0, 0, 0, 1) within 1e-6
  NOT_ORTHONORMAL = 3,         // uniform scale but axes not perpendicular
  ROW_IS_ZERO_VECTOR = 4,
  COLUMN_IS_ZERO_VECTOR = 5,
};

/*
 * m3dMATRIX: sixteen floats, row-major. Rows 0, 1, 2 are the images of the X,
 * Y and Z axes, row 3 the translation. Points are row vectors, p' = p x M,
 * so in A x B the transform A acts first.
 *
 * Operations that change the matrix in place take a combine mode:
 * 0 replace, 1 pre-multiply (Op x M, the operation acts first, in the local
 * frame), 2 post-multiply (M x Op, in the parent frame). What other values do
 * is stated per operation.
 */
struct m3dMATRIX {
  float m[4][4];

  // Rows as vectors (first three elements).
  m3dV GetRow(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(int r, const m3dV &v) { m[r][0] = v.x; m[r][1] = v.y; m[r][2] = v.z; }
  m3dV GetTranslation() const { return GetRow(3); }
  const float *Data() const { return &m[0][0]; }
  float *Data() { return &m[0][0]; }

  // Builders: each writes all sixteen elements.
  void SetIdentity();
  void SetTranslationMatrix(float x, float y, float z);
  void SetTranslationMatrix(const m3dV &t) { SetTranslationMatrix(t.x, t.y, t.z); }
  void SetScaleMatrix(float sx, float sy, float sz);
  void SetRotationXDeg(float deg);
  void SetRotationYDeg(float deg);
  void SetRotationZDeg(float deg);

  // Combining in place (see the mode rules above).
  void Translate(float x, float y, float z, int32_t mode);  // other modes: no change
  void Translate(const m3dV &t, int32_t mode) { Translate(t.x, t.y, t.z, mode); }
  void RotateXDeg(float deg, int32_t mode);  // other modes act as 1
  void RotateYDeg(float deg, int32_t mode);
  void RotateZDeg(float deg, int32_t mode);
  // 0: M = Rx x Ry x Rz, 1: Rz x Ry x Rx x M, 2: M x Rx x Ry x Rz; others as 1.
  void RotateEulerDeg(const m3dV &deg, int32_t mode);
  void Scale(float sx, float sy, float sz, int32_t mode);  // mode 0 renormalises first; others: no change
  void Combine(const m3dMATRIX &b, int32_t mode);           // other modes act as 1
  // Sets (kind 0 and others), or combines (1: q after, 2: q before) the
  // rotation from q; translation kept, scale dropped.
  void RotateQuat(const m3dQUAT &q, int32_t kind);

  // Euler angles (degrees): SetPosAnglesScaleDeg composes S x Rx x Ry x Rz x T
  // and returns false when a scale factor is below 0.005 in magnitude (the
  // matrix is written anyway). GetAnglesDeg reads that convention back.
  bool SetPosAnglesScaleDeg(float px, float py, float pz, float ax, float ay, float az, float sx, float sy,
                            float sz);
  void GetAnglesDeg(float &x, float &y, float &z) const;
  void GetAnglesDegOrthonormal(float &x, float &y, float &z) const;
  void SetRotationEulerDeg(float x, float y, float z);  // the m3dQUAT::FromEulerDeg rotation

  // Rotation arcs
  void SetRotationArc(const m3dV &a, const m3dV &b);
  void SetRotationAboutNormalDeg(const m3dV &a, const m3dV &b, float deg);
  void SetRotationArcAboutPoint(const m3dV &pivot, const m3dV &a, const m3dV &b);
  void SetRotationAxisAngleAboutPoint(const m3dV &pivot, const m3dV &axis, float deg);

  // Frames, views and projections. A frame has its axes as rows and the
  // position as row 3 (local to parent); a view frame is its inverse for
  // orthonormal axes (parent to local). Completed frames satisfy Z = X x Y;
  // views look along +Z with +Y up.
  // At most one axis may be null; it is completed by the cross product of the
  // other two.
  void SetFrame(const m3dV &pos, const m3dV *x, const m3dV *y, const m3dV *z);
  void SetViewFrame(const m3dV &pos, const m3dV *x, const m3dV *y, const m3dV *z);
  void SetFrameFromDirX(const m3dV &pos, const m3dV &dir);
  void SetFrameFromDirY(const m3dV &pos, const m3dV &dir);
  void SetFrameFromDirZ(const m3dV &pos, const m3dV &dir);
  void SetViewFromDirX(const m3dV &pos, const m3dV &dir);
  void SetViewFromDirY(const m3dV &pos, const m3dV &dir);
  void SetViewFromDirZ(const m3dV &pos, const m3dV &dir);
  void SetYawFrame(const m3dV &pos, const m3dV &dir);
  void SetLookAt(const m3dV &eye, const m3dV &target, const m3dV &up);
  void SetView(const m3dV &eye, const m3dV &forward, const m3dV &up);  // unit, perpendicular inputs
  void SetTriangleViewFrame(const m3dV &a, const m3dV &b, const m3dV &c);
  // Tangent space from a normal and a tangent (xyz, handedness sign in w).
  void SetTangentFrameColumns(const m3dV &normal, const m3dV4 &tangent);
  void SetTangentFrameRows(const m3dV &normal, const m3dV4 &tangent);
  // Perspective projections put the near plane at depth 1 and the far plane
  // at 0 with w_clip = view z; so does SetOrthoOffCenter. SetOrtho maps near
  // to 0 and far to 1. Parameters are not checked.
  void SetPerspective(float w, float h, float n, float f);
  void SetPerspectiveFov(float fovRad, float aspect, float n, float f);
  void SetPerspectiveOffCenter(float l, float r, float b, float t, float n, float f);
  void SetOrtho(float w, float h, float n, float f);
  void SetOrthoOffCenter(float l, float r, float b, float t, float n, float f);

  // Checks and comparisons (tolerances in degrees where named so)
  m3dMATRIX_CHECK_RESULT Check(float tolDeg) const;
  bool IsValid(float tolDeg) const { return Check(tolDeg) == m3dMATRIX_CHECK_RESULT::NO_ERRORS; }
  bool IsOrthonormalBasis(float tol, bool rightHanded) const;
  bool AreAxesPerpendicular(float tolDeg) const;
  bool IsImproperRotation() const;
  bool IsRightHanded() const;
  bool IsIdentity() const;
  static bool NearlyEqual(const m3dMATRIX &a, const m3dMATRIX &b, float axisTol, float translationTol);
  static bool DiffersFrom(const m3dMATRIX &a, const m3dMATRIX &b, float rotationTol, float distance);
  float GetNormInf() const;
  float GetConditionNumber() const;  // 2,000,000 when not invertible

  // Algebra
  bool Invert(m3dMATRIX &out) const;  // false and out untouched when singular
  bool InvertInPlace();               // false and unchanged when singular
  void InvertRigid();                 // rotation + translation only; not checked
  void Transpose();
  void GetTransposed(m3dMATRIX &out) const;
  float GetAffineDeterminant() const;

  // Scale and axes
  void GetScale(float &sx, float &sy, float &sz) const;
  float GetScaleX(float &sx) const;
  void GetInverseScale(float &isx, float &isy, float &isz) const;
  m3dV &ExtractScale(m3dV &out);
  void NormalizeAxes();
  void Orthonormalize();

  // Transforming values
  m3dV TransformPoint(const m3dV &p) const {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
  }
  m3dV TransformDir(const m3dV &d) const {
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
            d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
  }
  void TransformPointInPlace(m3dV &p) const { p = TransformPoint(p); }
  // Strides are in bytes so positions inside larger records transform without
  // copying; with in == out the input stride serves for both.
  void TransformPoints(int32_t count, const void *in, int32_t inStride, void *out, int32_t outStride) const;
  void TransformDirections(int32_t count, const void *in, int32_t inStride, void *out, int32_t outStride) const;
  bool TransformPlaneNormal(const m3dV &n, m3dV &out) const;
  bool TransformPlaneNormal(m3dV &n) const { return TransformPlaneNormal(n, n); }
  // Every vertex of src as a point into out (which may be src); out takes
  // src's count. A count at or below 0 copies only the count; a count above
  // the record's capacity transforms the vertices the record holds.
  void TransformPolygon(const m3dPOLYGON3D &src, m3dPOLYGON3D &out) const;
};

static_assert(sizeof(m3dMATRIX) == 64, "a matrix streams as its sixteen floats");

// out = A x B; both operands are read before anything is written, so out may
// be A or B.
void m3dMatrixMul(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
// The same product in plain scalar arithmetic.
void m3dMatrixMulSafe(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
// out = A x inverse(B) and out = inverse(A) x B. When the matrix to invert is
// singular they return false and leave out as it was.
bool m3dMatrixMulInverse(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
bool m3dMatrixInverseMul(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
void m3dMatrixAdd(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
void m3dMatrixSub(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out);
// Row-major 3 x 3 product of nine floats each; out may alias an input.
void m3dMatrix3Mul(const float *a, const float *b, float *out);
// Determinant of the 3 x 3 matrix of rows (r0, r1, r2) and columns (c0, c1, c2)
// of sixteen row-major floats, taken in the order given.
float m3dMatrixMinor3(const float *m, uint16_t r0, uint16_t r1, uint16_t r2, uint16_t c0, uint16_t c1,
                      uint16_t c2);

// Transforms axis * size by the 3 x 3 part: the new length becomes the size and
// the normalised result the axis (the old axis when the result is degenerate).
void m3dTransformScaledDir(const m3dMATRIX &mat, const m3dV &axis, float size, m3dV &outAxis, float &outSize);

// The affine map of triangle t1 onto triangle t2 (three points each): in-plane
// coordinates map affinely, offsets along t1's normal land along t2's normal
// scaled by the square root of the area ratio. False (out untouched) when
// either triangle is degenerate.
bool m3dMatrixMapTriangle(m3dMATRIX &out, const m3dV *t1, const m3dV *t2);
// The same for the first three points of two polygon records; false when
// either holds fewer than three points.
bool m3dMatrixMapPolygon(m3dMATRIX &out, const m3dPOLYGON3D &p1, const m3dPOLYGON3D &p2);

// An identity for initialisers.
inline constexpr m3dMATRIX m3dIdentityMatrix() {
  return m3dMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}
