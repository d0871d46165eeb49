// 2 x 2 matrices and 3 x 3 2D affine transforms; segment and triangle maps.
#include "common/m3d/m3d_matrix2d.h"

#include <cmath>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_sincos.h"
#include "common/m3d/m3d_vec_helpers.h"

namespace {

void Mul2(const m3dMATRIX2 &a, const m3dMATRIX2 &b, m3dMATRIX2 &out) {
  m3dMATRIX2 t;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
  out = t;
}

void Combine2(m3dMATRIX2 &m, const m3dMATRIX2 &b, int32_t mode) {
  if (mode == 0)
    m = b;
  else if (mode == 2)
    Mul2(m, b, m);
  else
    Mul2(b, m, m);
}

void Combine3(m3dMATRIX3 &m, const m3dMATRIX3 &b, int32_t mode) {
  if (mode == 0)
    m = b;
  else if (mode == 2)
    m3dMatrix3Mul(&m.m[0][0], &b.m[0][0], &m.m[0][0]);
  else
    m3dMatrix3Mul(&b.m[0][0], &m.m[0][0], &m.m[0][0]);
}

}  // namespace

// ---------------------------------------------------------------------------
// 2 x 2
// ---------------------------------------------------------------------------
void m3dMATRIX2::SetIdentity() { *this = {{{1, 0}, {0, 1}}}; }

void m3dMATRIX2::SetRotationDeg(float deg) {
  float s, c;
  m3dSinCos(s, c, deg * M3D_DEG2RAD);
  *this = {{{c, -s}, {s, c}}};
}

void m3dMATRIX2::RotateDeg(float deg, int32_t mode) {
  m3dMATRIX2 r;
  r.SetRotationDeg(deg);
  Combine2(*this, r, mode);
}

void m3dMATRIX2::Combine(const m3dMATRIX2 &b, int32_t mode) { Combine2(*this, b, mode); }

bool m3dMATRIX2::Invert(m3dMATRIX2 &out) const {
  const float det = Determinant();
  if (std::fabs(det) < 1e-6f) return false;
  const float inv = 1.0f / det;
  const m3dMATRIX2 t = {{{m[1][1] * inv, -m[0][1] * inv}, {-m[1][0] * inv, m[0][0] * inv}}};
  out = t;
  return true;
}

// ---------------------------------------------------------------------------
// 3 x 3 as 2D affine
// ---------------------------------------------------------------------------
void m3dMATRIX3::SetIdentity() { *this = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

void m3dMATRIX3::SetRotation2DDeg(float deg) {
  float s, c;
  m3dSinCos(s, c, deg * M3D_DEG2RAD);
  *this = {{{c, -s, 0}, {s, c, 0}, {0, 0, 0}}};
}

void m3dMATRIX3::Rotate2DDeg(float deg, int32_t mode) {
  float s, c;
  m3dSinCos(s, c, deg * M3D_DEG2RAD);
  const m3dMATRIX3 r = {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  Combine3(*this, r, mode);
}

void m3dMATRIX3::Scale2D(float sx, float sy, int32_t mode) {
  switch (mode) {
    case 0:
      m[0][0] = sx;
      m[1][1] = sy;
      break;
    case 1:
      for (int c = 0; c < 3; ++c) {
        m[0][c] *= sx;
        m[1][c] *= sy;
      }
      break;
    case 2:
      for (int r = 0; r < 3; ++r) {
        m[r][0] *= sx;
        m[r][1] *= sy;
      }
      break;
    default:
      break;
  }
}

void m3dMATRIX3::Translate2D(float tx, float ty, int32_t mode) {
  switch (mode) {
    case 0:
      m[2][0] = tx;
      m[2][1] = ty;
      break;
    case 1: {
      const float dx = tx * m[0][0] + ty * m[1][0], dy = tx * m[0][1] + ty * m[1][1];
      m[2][0] += dx;
      m[2][1] += dy;
      break;
    }
    case 2:
      m[2][0] += tx;
      m[2][1] += ty;
      break;
    default:
      break;
  }
}

void m3dMATRIX3::Combine(const m3dMATRIX3 &b, int32_t mode) { Combine3(*this, b, mode); }

bool m3dMATRIX3::InvertLinear2D(m3dMATRIX3 &out) const {
  const m3dMATRIX2 lin = {{{m[0][0], m[0][1]}, {m[1][0], m[1][1]}}};
  m3dMATRIX2 inv;
  if (!lin.Invert(inv)) return false;
  out.m[0][0] = inv.m[0][0];
  out.m[0][1] = inv.m[0][1];
  out.m[1][0] = inv.m[1][0];
  out.m[1][1] = inv.m[1][1];
  return true;
}

float m3dMATRIX3::Determinant() const {
  return m[0][0] * m[1][1] * m[2][2] + m[0][2] * m[1][0] * m[2][1] + m[0][1] * m[1][2] * m[2][0] -
         m[0][2] * m[1][1] * m[2][0] - m[0][1] * m[1][0] * m[2][2] - m[1][2] * m[0][0] * m[2][1];
}

// ---------------------------------------------------------------------------
// Maps
// ---------------------------------------------------------------------------
void m3dAffine2DFromSegments(m3dMATRIX3 &out, const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, const m3dV2 &d) {
  const m3dV2 ab = b - a, cd = d - c;
  const float lab = std::sqrt(m3dDot2D(ab, ab));
  const float k = lab < 1e-6f ? 1.0f : std::sqrt(m3dDot2D(cd, cd)) / lab;
  const float theta = m3dSignedAngleXZDeg({cd.x, 0, cd.y}, {ab.x, 0, ab.y});
  out.SetIdentity();
  out.m[2][0] = -a.x;
  out.m[2][1] = -a.y;
  out.Rotate2DDeg(theta, 2);
  for (int r = 0; r < 3; ++r) {
    out.m[r][0] *= k;
    out.m[r][1] *= k;
  }
  out.m[2][0] += c.x;
  out.m[2][1] += c.y;
}

bool m3dAffine2DFromTriangles(m3dMATRIX3 &out, const m3dV2 *t, const m3dV2 *u) {
  m3dMATRIX q = m3dIdentityMatrix(), qi;
  for (int i = 0; i < 3; ++i) {
    q.m[0][i] = t[i].x;
    q.m[1][i] = t[i].y;
    q.m[2][i] = 1.0f;
  }
  if (!q.Invert(qi)) return false;
  for (int r = 0; r < 3; ++r) {
    out.m[r][0] = u[0].x * qi.m[0][r] + u[1].x * qi.m[1][r] + u[2].x * qi.m[2][r];
    out.m[r][1] = u[0].y * qi.m[0][r] + u[1].y * qi.m[1][r] + u[2].y * qi.m[2][r];
    out.m[r][2] = r == 2 ? 1.0f : 0.0f;
  }
  return true;
}
