// Convex hull volumes: the pyramid and capped-cone builders, the transform and
// the separating-axis overlap test.
#include "common/m3d/bv/m3d_hull.h"

#include <cmath>
#include <cstring>

#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_point_set.h"
#include "common/m3d/m3d_sincos.h"

using namespace m3dg;

namespace {

// Ring direction k (0..7) at 22.5 + 45 k degrees, as the bisector of the
// directions at 45 k and 45 (k + 1) degrees.
void RingDir(int k, float &c, float &s) {
  float s0, c0, s1, c1;
  m3dSinCos(s0, c0, 45.0f * k * 0.017453292f);
  m3dSinCos(s1, c1, 45.0f * (k + 1) * 0.017453292f);
  c = c0 + c1;
  s = s0 + s1;
  float l = std::sqrt(c * c + s * s);
  c /= l;
  s /= l;
}

struct Builder {
  m3dHULL &h;
  m3dV centre;
  void Edge(int a, int b) {
    int i = h.edgeCount++;
    h.edges[i] = Sub(h.verts[b], h.verts[a]);
    h.edgeRef[i] = static_cast<uint8_t>(a);
    h.edgeEnds[i][0] = static_cast<uint8_t>(a);
    h.edgeEnds[i][1] = static_cast<uint8_t>(b);
  }
  // The normal of the plane through a, b, c, turned to point away from the
  // hull's interior so the overlap test sees outward normals for any frame.
  void Face(int a, int b, int c) {
    int i = h.faceCount++;
    m3dV n = Cross(Sub(h.verts[b], h.verts[a]), Sub(h.verts[c], h.verts[a]));
    NormalizeSafe(n);
    if (Dot(n, Sub(centre, h.verts[a])) > 0.0f) n = Neg(n);
    h.normals[i] = n;
    h.faceVert[i] = static_cast<uint8_t>(a);
  }
  void Tri(int a, int b, int c) {
    int i = h.triCount++;
    h.tris[i][0] = static_cast<uint8_t>(a);
    h.tris[i][1] = static_cast<uint8_t>(b);
    h.tris[i][2] = static_cast<uint8_t>(c);
  }
};

}  // namespace

void m3dHULL::BuildPyramid(const m3dMATRIX &f, float a, float b, const m3dV &apex) {
  Clear();
  m3dV right = f.GetRow(0), up = f.GetRow(1), fwd = f.GetRow(2);
  const float kCos225 = 0.9238795f;
  float r = b / kCos225;
  m3dV ring = MulAdd(apex, fwd, a);
  verts[0] = apex;
  for (int k = 0; k < 8; ++k) {
    float c, s;
    RingDir(k, c, s);
    verts[k + 1] = Add(ring, Add(Mul(right, c * r), Mul(up, s * r)));
  }
  vertCount = 9;
  Builder bld{*this, MulAdd(apex, fwd, a * 0.75f)};
  auto ringV = [](int k) { return 1 + (k % 8); };
  for (int k = 0; k < 8; ++k) bld.Face(0, ringV(k), ringV(k + 1));
  bld.Face(1, 3, 2);
  faceVert[8] = 1;
  for (int k = 0; k < 8; ++k) faceVert[k] = static_cast<uint8_t>(ringV(k));
  for (int k = 0; k < 8; ++k) {
    bld.Edge(ringV(k + 1), 0);
    bld.Edge(0, ringV(k));
    bld.Edge(ringV(k), ringV(k + 1));
  }
  for (int k = 0; k < 8; ++k) bld.Edge(ringV(k), ringV(k + 1));
  for (int k = 0; k < 8; ++k) bld.Tri(ringV(k + 1), 0, ringV(k));
  for (int k = 0; k < 6; ++k) bld.Tri(1, k + 3, k + 2);
}

void m3dHULL::BuildCappedCone(const m3dMATRIX &f, float a, float phi, const m3dV &apex) {
  Clear();
  m3dV right = f.GetRow(0), up = f.GetRow(1), fwd = f.GetRow(2);
  const float kCos225 = 0.9238795f;
  float h = phi * 0.5f * 0.017453292f;
  float c = 0.75f * h;
  float g = std::tan(1.5707964f - c);
  float t = a * std::cos(h);
  float lowR = (a / std::cos(c) - t) * g / kCos225;
  float topR = (a / std::cos(c) - a) * g / kCos225;
  verts[0] = apex;
  for (int k = 0; k < 8; ++k) {
    float rc, rs;
    RingDir(k, rc, rs);
    m3dV dir = Add(Mul(right, rc), Mul(up, rs));
    verts[1 + k] = Add(MulAdd(apex, fwd, t), Mul(dir, lowR));
    verts[9 + k] = Add(MulAdd(apex, fwd, a), Mul(dir, topR));
  }
  vertCount = 17;
  Builder bld{*this, MulAdd(apex, fwd, t * 0.75f)};
  auto lo = [](int k) { return 1 + (k % 8); };
  auto hi = [](int k) { return 9 + (k % 8); };
  for (int k = 0; k < 8; ++k) bld.Face(0, lo(k), lo(k + 1));
  for (int k = 0; k < 8; ++k) bld.Face(lo(k), lo(k + 1), hi(k + 1));
  bld.Face(9, 11, 10);
  for (int k = 0; k < 8; ++k) {
    bld.Edge(lo(k + 1), 0);
    bld.Edge(0, lo(k));
    bld.Edge(lo(k), lo(k + 1));
  }
  for (int k = 0; k < 8; ++k) {
    bld.Edge(lo(k), lo(k + 1));
    bld.Edge(lo(k + 1), hi(k + 1));
    bld.Edge(hi(k + 1), hi(k));
    bld.Edge(hi(k), lo(k));
  }
  for (int k = 0; k < 8; ++k) bld.Edge(hi(k), hi(k + 1));
  for (int k = 0; k < 8; ++k) bld.Tri(lo(k + 1), 0, lo(k));
  for (int k = 0; k < 8; ++k) {
    bld.Tri(lo(k), lo(k + 1), hi(k + 1));
    bld.Tri(lo(k), hi(k + 1), hi(k));
  }
  for (int k = 0; k < 6; ++k) bld.Tri(9, 9 + k + 2, 9 + k + 1);
}

void m3dHullTransform(const m3dHULL &src, m3dHULL &out, const m3dMATRIX &m) {
  if (&out != &src) std::memcpy(&out, &src, sizeof(m3dHULL));
  for (int i = 0; i < out.vertCount; ++i) out.verts[i] = m.TransformPoint(out.verts[i]);
  for (int i = 0; i < out.faceCount; ++i) m.TransformPlaneNormal(out.normals[i]);
  // Edge directions feed the cross-axis tests; leaving them in the old frame
  // would make the overlap test answer for a different shape.
  for (int i = 0; i < out.edgeCount; ++i) out.edges[i] = m.TransformDir(out.edges[i]);
}

bool m3dHULL::Intersects(const m3dHULL &o) const {
  for (int i = 0; i < faceCount; ++i)
    if (m3dPointsSideOfPlane(o.verts, o.vertCount, normals[i], verts[faceVert[i]]) == 1) return false;
  for (int i = 0; i < o.faceCount; ++i)
    if (m3dPointsSideOfPlane(verts, vertCount, o.normals[i], o.verts[o.faceVert[i]]) == 1) return false;
  for (int i = 0; i < edgeCount; ++i)
    for (int j = 0; j < o.edgeCount; ++j) {
      m3dV axis = Cross(edges[i], o.edges[j]);
      const m3dV &ref = verts[edgeRef[i]];
      int a = m3dPointsSideOfPlane(verts, vertCount, axis, ref);
      if (a == 0) continue;
      int b = m3dPointsSideOfPlane(o.verts, o.vertCount, axis, ref);
      if (b != 0 && a != b) return false;
    }
  return true;
}
