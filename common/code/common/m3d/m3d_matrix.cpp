// m3dMATRIX builders, combine modes, product, inverse, scale handling and bulk
// transforms of points, directions and plane normals.
#include "common/m3d/m3d_matrix.h"

#include <cmath>
#include <cstring>

#include "common/m3d/m3d_matrix4_inl.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/m3d_sincos.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

void SetElementaryRotation(m3dMATRIX &r, int axis, float deg) {
  float s, c;
  m3dSinCos(s, c, deg * M3D_DEG2RAD);
  r.SetIdentity();
  switch (axis) {
    case 0:
      r.m[1][1] = c; r.m[1][2] = s;
      r.m[2][1] = -s; r.m[2][2] = c;
      break;
    case 1:
      r.m[0][0] = c; r.m[0][2] = -s;
      r.m[2][0] = s; r.m[2][2] = c;
      break;
    default:
      r.m[0][0] = c; r.m[0][1] = s;
      r.m[1][0] = -s; r.m[1][1] = c;
      break;
  }
}

// Shared by the three Rotate*Deg: replace, append or (any other mode) prepend.
void RotateAxis(m3dMATRIX &mat, int axis, float deg, int32_t mode) {
  m3dMATRIX r;
  SetElementaryRotation(r, axis, deg);
  mat.Combine(r, mode);
}

float RowLength(const m3dMATRIX &mat, int r) {
  return std::sqrt(mat.m[r][0] * mat.m[r][0] + mat.m[r][1] * mat.m[r][1] + mat.m[r][2] * mat.m[r][2]);
}

template <bool kWithTranslation>
void TransformStrided(const m3dMATRIX &mat, int32_t count, const void *in, int32_t inStride, void *out,
                      int32_t outStride) {
  if (count <= 0) return;
  if (in == out) outStride = inStride;
  // The matrix is copied to locals: the output may not alias it, but the
  // compiler cannot know that and would reload it for every point.
  const float m00 = mat.m[0][0], m01 = mat.m[0][1], m02 = mat.m[0][2];
  const float m10 = mat.m[1][0], m11 = mat.m[1][1], m12 = mat.m[1][2];
  const float m20 = mat.m[2][0], m21 = mat.m[2][1], m22 = mat.m[2][2];
  const float tx = kWithTranslation ? mat.m[3][0] : 0.0f;
  const float ty = kWithTranslation ? mat.m[3][1] : 0.0f;
  const float tz = kWithTranslation ? mat.m[3][2] : 0.0f;
  const unsigned char *src = static_cast<const unsigned char *>(in);
  unsigned char *dst = static_cast<unsigned char *>(out);
  // Records are moved through memcpy: a position inside a larger record need
  // not be aligned for float access. Each point depends only on itself, so
  // transforming in place is safe.
  auto one = [&](int32_t i) {
    float p[3];
    std::memcpy(p, src + static_cast<intptr_t>(i) * inStride, sizeof p);
    const float r[3] = {p[0] * m00 + p[1] * m10 + p[2] * m20 + tx, p[0] * m01 + p[1] * m11 + p[2] * m21 + ty,
                        p[0] * m02 + p[1] * m12 + p[2] * m22 + tz};
    std::memcpy(dst + static_cast<intptr_t>(i) * outStride, r, sizeof r);
  };
  if (inStride == 12 && outStride == 12) {
    // Packed arrays, the common case: a fixed stride lets the compiler keep
    // the loop tight.
    const m3dV *pin = static_cast<const m3dV *>(in);
    m3dV *pout = static_cast<m3dV *>(out);
#if defined(__SSE__)
    // Each point is x * row0 + y * row1 + z * row2 + row3 on 4-float rows.
    const __m128 r0 = _mm_setr_ps(m00, m01, m02, 0.0f), r1 = _mm_setr_ps(m10, m11, m12, 0.0f);
    const __m128 r2 = _mm_setr_ps(m20, m21, m22, 0.0f), r3 = _mm_setr_ps(tx, ty, tz, 0.0f);
    for (int32_t k = 0; k < count; ++k) {
      const m3dV p = pin[k];
      // Summed in the order of TransformPoint so both give the same bits.
      __m128 r = _mm_mul_ps(_mm_set1_ps(p.x), r0);
      r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.y), r1));
      r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.z), r2));
      r = _mm_add_ps(r, r3);
      _mm_storel_pi(reinterpret_cast<__m64 *>(&pout[k].x), r);
      _mm_store_ss(&pout[k].z, _mm_movehl_ps(r, r));
    }
#else
    for (int32_t k = 0; k < count; ++k) {
      const m3dV p = pin[k];
      pout[k] = {p.x * m00 + p.y * m10 + p.z * m20 + tx, p.x * m01 + p.y * m11 + p.z * m21 + ty,
                 p.x * m02 + p.y * m12 + p.z * m22 + tz};
    }
#endif
    return;
  }
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    one(i);
    one(i + 1);
    one(i + 2);
    one(i + 3);
  }
  for (; i < count; ++i) one(i);
}

}  // namespace

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------
void m3dMATRIX::SetIdentity() { *this = m3dIdentityMatrix(); }

void m3dMATRIX::SetTranslationMatrix(float x, float y, float z) {
  SetIdentity();
  m[3][0] = x; m[3][1] = y; m[3][2] = z;
}

void m3dMATRIX::SetScaleMatrix(float sx, float sy, float sz) {
  SetIdentity();
  m[0][0] = sx; m[1][1] = sy; m[2][2] = sz;
}

void m3dMATRIX::SetRotationXDeg(float deg) { SetElementaryRotation(*this, 0, deg); }
void m3dMATRIX::SetRotationYDeg(float deg) { SetElementaryRotation(*this, 1, deg); }
void m3dMATRIX::SetRotationZDeg(float deg) { SetElementaryRotation(*this, 2, deg); }

// ---------------------------------------------------------------------------
// Combining in place
// ---------------------------------------------------------------------------
void m3dMATRIX::Translate(float x, float y, float z, int32_t mode) {
  switch (mode) {
    case 0:
      m[3][0] = x; m[3][1] = y; m[3][2] = z;
      break;
    case 1:  // T x M: the offset runs along this matrix's own (scaled) axes
      for (int c = 0; c < 3; ++c) m[3][c] += x * m[0][c] + y * m[1][c] + z * m[2][c];
      break;
    case 2:
      m[3][0] += x; m[3][1] += y; m[3][2] += z;
      break;
    default:
      break;
  }
}

void m3dMATRIX::RotateXDeg(float deg, int32_t mode) { RotateAxis(*this, 0, deg, mode); }
void m3dMATRIX::RotateYDeg(float deg, int32_t mode) { RotateAxis(*this, 1, deg, mode); }
void m3dMATRIX::RotateZDeg(float deg, int32_t mode) { RotateAxis(*this, 2, deg, mode); }

void m3dMATRIX::RotateEulerDeg(const m3dV &deg, int32_t mode) {
  if (mode == 0) {
    // Replacing means the whole Euler rotation Rx x Ry x Rz; applying the
    // three axes each with mode 0 would keep only the last one.
    SetIdentity();
    mode = 2;
  }
  RotateXDeg(deg.x, mode);
  RotateYDeg(deg.y, mode);
  RotateZDeg(deg.z, mode);
}

void m3dMATRIX::Scale(float sx, float sy, float sz, int32_t mode) {
  if (mode == 0) {
    // Strip the existing axis scale, then scale along the parent axes.
    for (int r = 0; r < 3; ++r) {
      float len = RowLength(*this, r);
      float inv = len > M3D_EPS_SQ ? 1.0f / len : 0.0f;
      m[r][0] *= inv; m[r][1] *= inv; m[r][2] *= inv;
    }
    mode = 2;
  }
  if (mode == 1) {
    const float s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] *= s[r];
  } else if (mode == 2) {
    for (int r = 0; r < 4; ++r) {
      m[r][0] *= sx; m[r][1] *= sy; m[r][2] *= sz;
    }
  }
}

void m3dMATRIX::Combine(const m3dMATRIX &b, int32_t mode) { m3dm4::Combine<m3dMATRIX, m3dMatrixMul>(*this, b, mode); }

// ---------------------------------------------------------------------------
// Products
// ---------------------------------------------------------------------------
void m3dMatrixMul(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) {
#if defined(__SSE__)
  // Each output row is a.row[i] broadcast against the rows of B. Every row of
  // both operands is loaded before the first store, so out may alias either.
  // Unaligned loads: matrices live inside records and buffers of any
  // alignment, and cost the same as aligned ones when they happen to be.
  const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]);
  const __m128 b2 = _mm_loadu_ps(b.m[2]), b3 = _mm_loadu_ps(b.m[3]);
  const __m128 a0 = _mm_loadu_ps(a.m[0]), a1 = _mm_loadu_ps(a.m[1]);
  const __m128 a2 = _mm_loadu_ps(a.m[2]), a3 = _mm_loadu_ps(a.m[3]);
  auto row = [&](__m128 ar) {
    __m128 r = _mm_mul_ps(_mm_shuffle_ps(ar, ar, 0x00), b0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(ar, ar, 0x55), b1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(ar, ar, 0xAA), b2));
    return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(ar, ar, 0xFF), b3));
  };
  const __m128 r0 = row(a0), r1 = row(a1), r2 = row(a2), r3 = row(a3);
  _mm_storeu_ps(out.m[0], r0);
  _mm_storeu_ps(out.m[1], r1);
  _mm_storeu_ps(out.m[2], r2);
  _mm_storeu_ps(out.m[3], r3);
#else
  m3dMatrixMulSafe(a, b, out);
#endif
}

void m3dMatrixMulSafe(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) { m3dm4::Multiply(a, b, out); }

bool m3dMatrixMulInverse(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) {
  m3dMATRIX inv;
  if (!b.Invert(inv)) return false;
  m3dMatrixMul(a, inv, out);
  return true;
}

bool m3dMatrixInverseMul(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) {
  m3dMATRIX inv;
  if (!a.Invert(inv)) return false;
  m3dMatrixMul(inv, b, out);
  return true;
}

void m3dMatrixAdd(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = a.m[i][j] + b.m[i][j];
}

void m3dMatrixSub(const m3dMATRIX &a, const m3dMATRIX &b, m3dMATRIX &out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = a.m[i][j] - b.m[i][j];
}

void m3dMatrix3Mul(const float *a, const float *b, float *out) {
  float t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, t, sizeof t);
}

float m3dMatrixMinor3(const float *m, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f) {
  auto M = [m](int r, int col) { return m[r * 4 + col]; };
  return M(b, e) * M(a, d) * M(c, f) + M(a, f) * M(b, d) * M(c, e) + M(b, f) * M(a, e) * M(c, d) -
         M(a, f) * M(b, e) * M(c, d) - M(a, e) * M(c, f) * M(b, d) - M(b, f) * M(a, d) * M(c, e);
}

// ---------------------------------------------------------------------------
// Inverse
// ---------------------------------------------------------------------------
bool m3dMATRIX::Invert(m3dMATRIX &out) const { return m3dm4::InvertCofactor(m, out.m); }

bool m3dMATRIX::InvertInPlace() {
  m3dMATRIX t;
  if (!Invert(t)) return false;
  *this = t;
  return true;
}

void m3dMATRIX::InvertRigid() {
  const m3dV t = GetTranslation();
  m3dMATRIX r = *this;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  *this = r;
  SetRow(3, r.TransformDir(-t));
}

void m3dMATRIX::Transpose() { m3dm4::TransposeInPlace(m); }

void m3dMATRIX::GetTransposed(m3dMATRIX &out) const { m3dm4::Transposed(*this, out); }

float m3dMATRIX::GetAffineDeterminant() const {
  return m3dDot(m3dCross(GetRow(0), GetRow(1)), GetRow(2)) * m[3][3];
}

// ---------------------------------------------------------------------------
// Scale and axes
// ---------------------------------------------------------------------------
void m3dMATRIX::GetScale(float &sx, float &sy, float &sz) const {
  sx = RowLength(*this, 0);
  sy = RowLength(*this, 1);
  sz = RowLength(*this, 2);
}

float m3dMATRIX::GetScaleX(float &sx) const {
  sx = RowLength(*this, 0);
  return sx;
}

void m3dMATRIX::GetInverseScale(float &isx, float &isy, float &isz) const {
  float *o[3] = {&isx, &isy, &isz};
  for (int r = 0; r < 3; ++r) {
    float len = RowLength(*this, r);
    *o[r] = len > M3D_EPS_SQ ? 1.0f / len : 3.4028235e38f;
  }
}

m3dV &m3dMATRIX::ExtractScale(m3dV &out) {
  for (int r = 0; r < 3; ++r) {
    float len = RowLength(*this, r);
    out[r] = len;
    float inv = len > M3D_EPS_SQ ? 1.0f / len : 0.0f;
    m[r][0] *= inv; m[r][1] *= inv; m[r][2] *= inv;
  }
  return out;
}

void m3dMATRIX::NormalizeAxes() {
  for (int r = 0; r < 3; ++r) {
    m3dV v = GetRow(r);
    m3dNormalize(v);
    SetRow(r, v);
  }
}

void m3dMATRIX::Orthonormalize() {
  // Z follows from X and Y, so the basis always comes out right-handed.
  m3dV x = GetRow(0);
  m3dNormalize(x);
  m3dV z = m3dCross(x, GetRow(1));
  m3dNormalize(z);
  m3dV y = m3dCross(z, x);
  m3dNormalize(y);
  SetRow(0, x);
  SetRow(1, y);
  SetRow(2, z);
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  m[3][3] = 1.0f;
}

// ---------------------------------------------------------------------------
// Transforming values
// ---------------------------------------------------------------------------
void m3dMATRIX::TransformPoints(int32_t count, const void *in, int32_t inStride, void *out,
                                int32_t outStride) const {
  TransformStrided<true>(*this, count, in, inStride, out, outStride);
}

void m3dMATRIX::TransformDirections(int32_t count, const void *in, int32_t inStride, void *out,
                                    int32_t outStride) const {
  TransformStrided<false>(*this, count, in, inStride, out, outStride);
}

bool m3dMATRIX::TransformPlaneNormal(const m3dV &n, m3dV &out) const {
  // Two tangents of the plane move with the surface; their cross product is
  // the new normal, right under non-uniform scale where n x M is not.
  m3dV p = std::fabs(n.x) > 0.5f ? m3dV{-n.z, 0.0f, n.x} : m3dV{0.0f, n.z, -n.y};
  m3dV q = m3dCross(n, p);
  m3dV r = m3dCross(TransformDir(p), TransformDir(q));
  out = r;
  return m3dVecNormalizeSafe(out);
}

void m3dTransformScaledDir(const m3dMATRIX &mat, const m3dV &axis, float size, m3dV &outAxis, float &outSize) {
  m3dV d = mat.TransformDir(axis * size);
  float sq = m3dLengthSq(d);
  outSize = std::sqrt(sq);
  if (sq < M3D_EPS_SQ) {
    outAxis = axis;
  } else {
    outAxis = d * (1.0f / outSize);
  }
}

void m3dMATRIX::TransformPolygon(const m3dPOLYGON3D &src, m3dPOLYGON3D &out) const {
  const int32_t count = src.count;
  out.count = count;
  // A corrupt count must not walk past the record.
  const int32_t n = count < m3dPOLYGON_MAX_VERTS ? count : m3dPOLYGON_MAX_VERTS;
  for (int32_t i = 0; i < n; ++i) out.verts[i] = TransformPoint(src.verts[i]);
}
