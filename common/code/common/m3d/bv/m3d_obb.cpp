// Oriented boxes: construction and conversion (from matrices and axis-aligned
// boxes), corners, faces and local frames, measures, containment tests and the
// stream form.
#include "common/m3d/bv/m3d_obb.h"

#include <cmath>
#include <cstdio>

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_intersect.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/bv/m3d_sphere.h"

using namespace m3dg;

namespace {

const int kFaceCorners[6][4] = {{3, 2, 1, 0}, {1, 2, 6, 5}, {4, 5, 6, 7}, {0, 4, 7, 3}, {0, 1, 5, 4}, {2, 3, 7, 6}};
const float kSentinel = 888.888f;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and conversion
// ---------------------------------------------------------------------------

void m3dOBB::Set(const m3dV &o, const m3dV &x, const m3dV &y, const m3dV &z, const m3dV &s) {
  org = o;
  vx = x;
  vy = y;
  vz = z;
  size = s;
}

void m3dOBB::FromMatrix(const m3dMATRIX &m, float sx, float sy, float sz) {
  org = m.GetRow(3);
  vx = m.GetRow(0);
  vy = m.GetRow(1);
  vz = m.GetRow(2);
  size = V(Len(vx) * sx, Len(vy) * sy, Len(vz) * sz);
  NormalizeSafe(vx);
  NormalizeSafe(vy);
  NormalizeSafe(vz);
  // The matrix translation is the centre.
  org = Sub(org, Add(Add(Mul(vx, 0.5f * size.x), Mul(vy, 0.5f * size.y)), Mul(vz, 0.5f * size.z)));
}

void m3dOBB::InitAxes(const m3dV &x, const m3dV &y, const m3dV *z) {
  vx = x;
  vy = y;
  vz = z ? *z : Cross(x, y);
  org = V(kSentinel, kSentinel, kSentinel);
  size = V(0, 0, 0);
}

void m3dOBB::TransformTo(const m3dMATRIX &m, m3dOBB &out) const {
  m3dV o = m.TransformPoint(org);
  m3dV axes[3] = {vx, vy, vz};
  float sizes[3] = {size.x, size.y, size.z};
  m3dV na[3];
  float ns[3];
  for (int i = 0; i < 3; ++i) m3dTransformScaledDir(m, axes[i], sizes[i], na[i], ns[i]);
  out.org = o;
  out.vx = na[0];
  out.vy = na[1];
  out.vz = na[2];
  out.size = V(ns[0], ns[1], ns[2]);
}

void m3dOBB::GetBox(m3dBOX &out) const {
  m3dV c[8];
  GetCorners(c);
  m3dBoxFromPoints(out, c, 8);
}

void m3dOBB::GetLocalBox(m3dBOX &out) const {
  out.bll = V(0, 0, 0);
  out.fur = size;
}

void m3dBOX::ToOBB(const m3dMATRIX &m, m3dOBB &out) const {
  m3dV rows[3] = {m.GetRow(0), m.GetRow(1), m.GetRow(2)};
  m3dV ext = Sub(fur, bll);
  out.org = m.TransformPoint(bll);
  float len[3];
  for (int i = 0; i < 3; ++i) {
    len[i] = Len(rows[i]);
    Normalize(rows[i]);
  }
  out.vx = rows[0];
  out.vy = rows[1];
  out.vz = rows[2];
  out.size = V(ext.x * len[0], ext.y * len[1], ext.z * len[2]);
}

void m3dBoxToOBBSafe(const m3dBOX &box, const m3dMATRIX &m, m3dOBB &out) {
  m3dV r[3] = {m.GetRow(0), m.GetRow(1), m.GetRow(2)};
  m3dV ext = Sub(box.fur, box.bll);
  float len[3] = {Len(r[0]), Len(r[1]), Len(r[2])};
  out.org = m.TransformPoint(box.bll);
  bool square = std::fabs(Dot(r[0], r[1])) < 0.02f && std::fabs(Dot(r[0], r[2])) < 0.02f &&
                std::fabs(Dot(r[1], r[2])) < 0.02f && len[0] >= 0.000001f && len[1] >= 0.000001f &&
                len[2] >= 0.000001f;
  if (square) {
    out.vx = Mul(r[0], 1.0f / len[0]);
    out.vy = Mul(r[1], 1.0f / len[1]);
    out.vz = Mul(r[2], 1.0f / len[2]);
    out.size = V(ext.x * len[0], ext.y * len[1], ext.z * len[2]);
    return;
  }
  // Skewed or degenerate: world axes and the largest scale on every axis.
  float s = std::fmax(std::fmax(len[0], len[1]), len[2]);
  out.vx = V(1, 0, 0);
  out.vy = V(0, 1, 0);
  out.vz = V(0, 0, 1);
  out.size = Mul(ext, s);
}

// ---------------------------------------------------------------------------
// Parts and measures
// ---------------------------------------------------------------------------

m3dV m3dOBB::GetCenter() const {
  return Add(org, Add(Add(Mul(vx, 0.5f * size.x), Mul(vy, 0.5f * size.y)), Mul(vz, 0.5f * size.z)));
}

void m3dOBB::GetCorners(m3dV c[8]) const {
  m3dV ex = Mul(vx, size.x), ey = Mul(vy, size.y), ez = Mul(vz, size.z);
  c[0] = org;
  c[1] = Add(org, ex);
  c[2] = Add(c[1], ey);
  c[3] = Add(org, ey);
  for (int i = 0; i < 4; ++i) c[i + 4] = Add(c[i], ez);
}

void m3dOBB::GetFrames(m3dMATRIX &toLocal, m3dMATRIX *toGlobal, m3dBOX *localBox) const {
  // A right-handed frame rebuilt from vx and vy alone.
  m3dV X = vx, Z = Cross(vx, vy), Y = Cross(Z, vx);
  m3dV axes[3] = {X, Y, Z};
  for (int c = 0; c < 3; ++c) {
    toLocal.m[0][c] = Comp(axes[c], 0);
    toLocal.m[1][c] = Comp(axes[c], 1);
    toLocal.m[2][c] = Comp(axes[c], 2);
    toLocal.m[c][3] = 0.0f;
  }
  toLocal.m[3][0] = -Dot(org, X);
  toLocal.m[3][1] = -Dot(org, Y);
  toLocal.m[3][2] = -Dot(org, Z);
  toLocal.m[3][3] = 1.0f;
  if (toGlobal) {
    toGlobal->SetIdentity();
    toGlobal->SetRow(0, X);
    toGlobal->SetRow(1, Y);
    toGlobal->SetRow(2, Z);
    toGlobal->SetRow(3, org);
  }
  if (localBox) GetLocalBox(*localBox);
}

void m3dOBB::GetFace(int k, m3dV *normal, m3dPOLYGON3D *poly) const {
  if (k >= 0 && k <= 5) {
    if (normal) {
      static const float kSign[6] = {-1, 1, 1, -1, -1, 1};
      const m3dV &axis = (k == 0 || k == 2) ? vz : ((k == 1 || k == 3) ? vx : vy);
      *normal = Mul(axis, kSign[k]);
    }
    if (poly) {
      m3dV c[8];
      GetCorners(c);
      for (int i = 0; i < 4; ++i) poly->verts[i] = c[kFaceCorners[k][i]];
    }
  }
  if (poly) poly->count = 4;
}

void m3dOBB::GetFaces(m3dPOLYGON3D out[6]) const {
  for (int k = 0; k < 6; ++k) GetFace(k, nullptr, &out[k]);
}

m3dV m3dOBB::GetFaceCenter(int k) const {
  m3dV c = GetCenter();
  switch (k) {
    case 0: return MulAdd(c, vz, -0.5f * size.z);
    case 1: return MulAdd(c, vx, 0.5f * size.x);
    case 2: return MulAdd(c, vz, 0.5f * size.z);
    case 3: return MulAdd(c, vx, -0.5f * size.x);
    case 4: return MulAdd(c, vy, -0.5f * size.y);
    case 5: return MulAdd(c, vy, 0.5f * size.y);
    default: return c;
  }
}

void m3dOBB::GetBoundingSphere(m3dSPHERE &out) const {
  out.center = GetCenter();
  out.radius = Dist(out.center, org);
}

float m3dOBB::GetVolume() const { return std::fabs(size.x * size.y * size.z); }

float m3dOBB::GetProjectedExtent(const m3dV &d) const {
  return std::fabs(Dot(d, vx)) * size.x + std::fabs(Dot(d, vy)) * size.y + std::fabs(Dot(d, vz)) * size.z;
}

float m3dOBB::GetSurfaceArea() const {
  return 2.0f * (std::fabs(size.x * size.z) + std::fabs(size.x * size.y) + std::fabs(size.y * size.z));
}

// ---------------------------------------------------------------------------
// Modification
// ---------------------------------------------------------------------------

void m3dOBB::Expand(float m) {
  org = Sub(org, Mul(Add(Add(vx, vy), vz), m));
  size = Add(size, V(2 * m, 2 * m, 2 * m));
}

void m3dOBB::ExpandVec(const m3dV &m) {
  org = Sub(org, Add(Add(Mul(vx, m.x), Mul(vy, m.y)), Mul(vz, m.z)));
  size = Add(size, Mul(m, 2.0f));
}

void m3dOBB::Resize(float a, float b, float c) {
  org = Sub(org, Mul(Add(Add(Mul(vx, a - size.x), Mul(vy, b - size.y)), Mul(vz, c - size.z)), 0.5f));
  size = V(a, b, c);
}

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

bool m3dOBB::IsValid() const {
  if (!IsValidVec(vx) || !IsValidVec(vy) || !IsValidVec(vz)) return false;
  for (int i = 0; i < 3; ++i) {
    float s = Comp(size, i);
    if (!std::isfinite(s) || std::fabs(s) < 0.000001f) return false;
  }
  if (LenSq(vx) < 0.000001f || LenSq(vy) < 0.000001f || LenSq(vz) < 0.000001f) return false;
  if (std::fabs(Dot(vx, vy)) >= 0.1f || std::fabs(Dot(vx, vz)) >= 0.1f || std::fabs(Dot(vy, vz)) >= 0.1f)
    return false;
  return size.x >= 0.0f && size.y >= 0.0f && size.z >= 0.0f;
}

bool m3dOBB::NearlyEqual(const m3dOBB &o, float tol) const {
  const m3dV *a[5] = {&vx, &vy, &vz, &org, &size};
  const m3dV *b[5] = {&o.vx, &o.vy, &o.vz, &o.org, &o.size};
  for (int v = 0; v < 5; ++v)
    for (int i = 0; i < 3; ++i) {
      float x = Comp(*a[v], i), y = Comp(*b[v], i);
      if (std::fabs(x - y) > std::fabs(x + y) * tol) return false;
    }
  return true;
}

bool m3dOBB::IsPointInsideTol(const m3dV &p, float tol) const {
  m3dV d = Sub(p, org);
  if (Dot(d, vx) < -tol || Dot(d, vy) < -tol || Dot(d, vz) < -tol) return false;
  m3dV c[8];
  GetCorners(c);
  m3dV f = Sub(c[6], p);
  return !(Dot(f, vx) < -tol || Dot(f, vy) < -tol || Dot(f, vz) < -tol);
}

bool m3dOBB::IsPointInside(const m3dV &p) const { return IsPointInsideTol(p, 0.0f); }

bool m3dOBB::ContainsSphere(const m3dV &c, float r) const {
  if (r > size.x || r > size.y || r > size.z) return false;
  return IsPointInsideTol(c, -r);
}

bool m3dOBB::OverlapsSphere(const m3dV &c, float r) const { return IsPointInsideTol(c, r); }

bool m3dOBB::IsInsideSphere(const m3dSPHERE &s) const {
  m3dV c[8];
  GetCorners(c);
  return CornersInsideSphere(c, s.center, s.radius);
}

int m3dOBB::ClassifyPlane(const m3dV &planePoint, const m3dV &n) const {
  m3dV c[8];
  GetCorners(c);
  return m3dClassifyPointsPlane(planePoint, n, 8, c);
}

// ---------------------------------------------------------------------------
// Text and stream forms
// ---------------------------------------------------------------------------

int m3dOBBFormat(const m3dOBB &o, char *buf, int size) {
  return std::snprintf(buf, size > 0 ? static_cast<size_t>(size) : 0,
                       "org = %f; %f; %f;\nvx = %f; %f; %f;\nvy = %f; %f; %f;\nvz = %f; %f; %f;\nsize = %f; %f; %f;\n",
                       o.org.x, o.org.y, o.org.z, o.vx.x, o.vx.y, o.vx.z, o.vy.x, o.vy.y, o.vy.z, o.vz.x, o.vz.y,
                       o.vz.z, o.size.x, o.size.y, o.size.z);
}

// ---------------------------------------------------------------------------
// Stream form
// ---------------------------------------------------------------------------

void m3dOBBWrite(apSTREAM &s, const m3dOBB &obb) { s.Write(&obb, sizeof(m3dOBB), 4); }
void m3dOBBRead(apSTREAM &s, m3dOBB &obb) { s.Read(&obb, sizeof(m3dOBB), 4); }

void m3dOBBWriteArray(apSTREAM &s, const m3dOBB *obbs, int32_t count) {
  if (count <= 0 || count > INT32_MAX / static_cast<int32_t>(sizeof(m3dOBB))) return;
  s.Write(obbs, count * static_cast<int32_t>(sizeof(m3dOBB)), 4);
}

void m3dOBBReadArray(apSTREAM &s, m3dOBB *obbs, int32_t count) {
  if (count <= 0 || count > INT32_MAX / static_cast<int32_t>(sizeof(m3dOBB))) return;
  s.Read(obbs, count * static_cast<int32_t>(sizeof(m3dOBB)), 4);
}
