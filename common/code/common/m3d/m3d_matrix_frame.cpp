// Frame, view, look-at, triangle and tangent-space matrices, the triangle
// map, and the renderer's projections.
#include <cmath>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"

namespace {

void WriteFrame(m3dMATRIX &m, const m3dV &x, const m3dV &y, const m3dV &z, const m3dV &p) {
  m = m3dIdentityMatrix();
  m.SetRow(0, x);
  m.SetRow(1, y);
  m.SetRow(2, z);
  m.SetRow(3, p);
}

// The inverse of an orthonormal frame: axes as columns, row 3 = -P . axis.
void WriteView(m3dMATRIX &m, const m3dV &x, const m3dV &y, const m3dV &z, const m3dV &p) {
  m = m3dIdentityMatrix();
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
  }
  m.m[3][0] = -m3dDot(p, x);
  m.m[3][1] = -m3dDot(p, y);
  m.m[3][2] = -m3dDot(p, z);
}

// Completes a frame with at most one missing axis. A second missing axis is a
// caller error; the unit axis stands in for it rather than reading null.
void CompleteAxes(const m3dV *px, const m3dV *py, const m3dV *pz, m3dV &x, m3dV &y, m3dV &z) {
  const int missing = (px == nullptr) + (py == nullptr) + (pz == nullptr);
  x = px ? *px : m3dV{1, 0, 0};
  y = py ? *py : m3dV{0, 1, 0};
  z = pz ? *pz : m3dV{0, 0, 1};
  if (missing != 1) return;
  if (!px) x = m3dCross(y, z);
  if (!py) y = m3dCross(z, x);
  if (!pz) z = m3dCross(x, y);
}

// Normalised d (fallback up) and the reference h orthogonalised against it.
void DirAndReference(const m3dV &dir, const m3dV &ref, m3dV &d, m3dV &h) {
  d = dir;
  m3dNormalize(d);
  h = ref - d * m3dDot(ref, d);
  m3dNormalize(h);
}

m3dV FrameRefXY(const m3dV &d) { return std::fabs(d.y) > 0.5f ? m3dV{1, 0, 0} : m3dV{0, 1, 0}; }
m3dV FrameRefZ(const m3dV &d) { return std::fabs(d.y) > 0.99f ? m3dV{1, 0, 0} : m3dV{0, 1, 0}; }
bool NotVertical(const m3dV &d) { return std::fabs(d.x) >= 1e-6f || std::fabs(d.z) >= 1e-6f; }

m3dV Unit(const m3dV &v) {
  m3dV r = v;
  m3dNormalize(r);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames and views
// ---------------------------------------------------------------------------
void m3dMATRIX::SetFrame(const m3dV &pos, const m3dV *px, const m3dV *py, const m3dV *pz) {
  m3dV x, y, z;
  CompleteAxes(px, py, pz, x, y, z);
  WriteFrame(*this, x, y, z, pos);
}

void m3dMATRIX::SetViewFrame(const m3dV &pos, const m3dV *px, const m3dV *py, const m3dV *pz) {
  m3dV x, y, z;
  CompleteAxes(px, py, pz, x, y, z);
  WriteView(*this, x, y, z, pos);
}

void m3dMATRIX::SetFrameFromDirX(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  DirAndReference(dir, FrameRefXY(Unit(dir)), d, h);
  WriteFrame(*this, d, h, m3dCross(d, h), pos);
}

void m3dMATRIX::SetFrameFromDirY(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  DirAndReference(dir, FrameRefXY(Unit(dir)), d, h);
  WriteFrame(*this, h, d, m3dCross(h, d), pos);
}

void m3dMATRIX::SetFrameFromDirZ(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  DirAndReference(dir, FrameRefZ(Unit(dir)), d, h);
  WriteFrame(*this, m3dCross(h, d), h, d, pos);
}

void m3dMATRIX::SetViewFromDirX(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  const m3dV u = Unit(dir);
  DirAndReference(dir, NotVertical(u) ? m3dV{0, 1, 0} : m3dV{0, 0, 1}, d, h);
  WriteView(*this, d, h, m3dCross(d, h), pos);
}

void m3dMATRIX::SetViewFromDirY(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  const m3dV u = Unit(dir);
  DirAndReference(dir, NotVertical(u) ? m3dV{0, 1, 0} : m3dV{1, 0, 0}, d, h);
  WriteView(*this, m3dCross(d, h), d, h, pos);
}

void m3dMATRIX::SetViewFromDirZ(const m3dV &pos, const m3dV &dir) {
  m3dV d, h;
  const m3dV u = Unit(dir);
  DirAndReference(dir, NotVertical(u) ? m3dV{0, 1, 0} : m3dV{1, 0, 0}, d, h);
  WriteView(*this, m3dCross(h, d), h, d, pos);
}

void m3dMATRIX::SetYawFrame(const m3dV &pos, const m3dV &dir) {
  float dx = dir.x, dz = dir.z;
  const float sq = dx * dx + dz * dz;
  if (sq < M3D_EPS_SQ) {
    dx = 1.0f;
    dz = 0.0f;
  } else {
    const float inv = 1.0f / std::sqrt(sq);
    dx *= inv;
    dz *= inv;
  }
  WriteFrame(*this, {dz, 0, -dx}, {0, 1, 0}, {dx, 0, dz}, pos);
}

void m3dMATRIX::SetLookAt(const m3dV &eye, const m3dV &target, const m3dV &up) {
  const m3dV f = Unit(target - eye);
  const m3dV r = Unit(m3dCross(up, f));
  WriteView(*this, r, m3dCross(f, r), f, eye);
}

void m3dMATRIX::SetView(const m3dV &eye, const m3dV &forward, const m3dV &up) {
  WriteView(*this, m3dCross(up, forward), up, forward, eye);
}

void m3dMATRIX::SetTriangleViewFrame(const m3dV &a, const m3dV &b, const m3dV &c) {
  const m3dV u = Unit(b - a);
  const m3dV n = Unit(m3dCross(b - a, c - b));
  const m3dV w = Unit(m3dCross(u, n));
  WriteView(*this, u, n, w, a);
}

void m3dMATRIX::SetTangentFrameColumns(const m3dV &normal, const m3dV4 &tangent) {
  const m3dV t{tangent.x, tangent.y, tangent.z};
  const m3dV b = m3dCross(normal, t) * tangent.w;
  WriteView(*this, t, b, normal, {0, 0, 0});
}

void m3dMATRIX::SetTangentFrameRows(const m3dV &normal, const m3dV4 &tangent) {
  const m3dV t{tangent.x, tangent.y, tangent.z};
  WriteFrame(*this, t, m3dCross(normal, t) * tangent.w, normal, {0, 0, 0});
}

bool m3dMatrixMapTriangle(m3dMATRIX &out, const m3dV *t1, const m3dV *t2) {
  m3dMATRIX f1, f2;
  f1.SetTriangleViewFrame(t1[0], t1[1], t1[2]);
  f2.SetTriangleViewFrame(t2[0], t2[1], t2[2]);
  // Plane coordinates (x, z) of each triangle in its own frame.
  float u[3], v[3], s[3], t[3];
  for (int i = 0; i < 3; ++i) {
    const m3dV p1 = f1.TransformPoint(t1[i]), p2 = f2.TransformPoint(t2[i]);
    u[i] = p1.x; v[i] = p1.z;
    s[i] = p2.x; t[i] = p2.z;
  }
  m3dMATRIX q = m3dIdentityMatrix(), qi;
  for (int i = 0; i < 3; ++i) {
    q.m[0][i] = u[i];
    q.m[1][i] = v[i];
    q.m[2][i] = 1.0f;
  }
  if (!q.Invert(qi)) return false;
  float abc[3], def[3];
  for (int j = 0; j < 3; ++j) {
    abc[j] = s[0] * qi.m[0][j] + s[1] * qi.m[1][j] + s[2] * qi.m[2][j];
    def[j] = t[0] * qi.m[0][j] + t[1] * qi.m[1][j] + t[2] * qi.m[2][j];
  }
  const float a = abc[0], b = abc[1], c = abc[2], d = def[0], e = def[1], f = def[2];
  const float k = std::sqrt(std::fabs(a * e - b * d));
  m3dMATRIX map = m3dIdentityMatrix();
  map.m[0][0] = a; map.m[0][2] = d;
  map.m[1][1] = k;
  map.m[2][0] = b; map.m[2][2] = e;
  map.m[3][0] = c; map.m[3][2] = f;
  m3dMATRIX f2i;
  if (!f2.Invert(f2i)) return false;
  m3dMATRIX r;
  m3dMatrixMul(f1, map, r);
  m3dMatrixMul(r, f2i, out);
  return true;
}

// ---------------------------------------------------------------------------
// Projections
// ---------------------------------------------------------------------------
namespace {
void Projection(m3dMATRIX &m, float m00, float m11, float m20, float m21, float m22, float m23, float m30,
                float m31, float m32, float m33) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = 0.0f;
  m.m[0][0] = m00; m.m[1][1] = m11;
  m.m[2][0] = m20; m.m[2][1] = m21; m.m[2][2] = m22; m.m[2][3] = m23;
  m.m[3][0] = m30; m.m[3][1] = m31; m.m[3][2] = m32; m.m[3][3] = m33;
}
}  // namespace

void m3dMATRIX::SetPerspective(float w, float h, float n, float f) {
  Projection(*this, 2 * n / w, 2 * n / h, 0, 0, n / (n - f), 1, 0, 0, n * f / (f - n), 0);
}

void m3dMATRIX::SetPerspectiveFov(float fovRad, float aspect, float n, float f) {
  const float e = std::tan(fovRad * 0.5f);
  Projection(*this, (1 / e) / aspect, 1 / e, 0, 0, n / (n - f), 1, 0, 0, -(f * n / (n - f)), 0);
}

void m3dMATRIX::SetPerspectiveOffCenter(float l, float r, float b, float t, float n, float f) {
  Projection(*this, 2 * n / (r - l), 2 * n / (t - b), (l + r) / (l - r), (b + t) / (b - t), n / (n - f), 1, 0, 0,
             f * n / (f - n), 0);
}

void m3dMATRIX::SetOrtho(float w, float h, float n, float f) {
  Projection(*this, 2 / w, 2 / h, 0, 0, 1 / (f - n), 0, 0, 0, n / (n - f), 1);
}

void m3dMATRIX::SetOrthoOffCenter(float l, float r, float b, float t, float n, float f) {
  Projection(*this, 2 / (r - l), 2 / (t - b), 0, 0, 1 / (n - f), 0, (l + r) / (l - r), (b + t) / (b - t),
             f / (f - n), 1);
}

bool m3dMatrixMapPolygon(m3dMATRIX &out, const m3dPOLYGON3D &p1, const m3dPOLYGON3D &p2) {
  if (p1.count < 3 || p2.count < 3) return false;
  return m3dMatrixMapTriangle(out, p1.verts, p2.verts);
}
