// Vertical prisms: the rotated-rectangle fit, margins, validity, faces,
// frames and the point, ray and face queries.
#include "common/m3d/bv/m3d_footprint.h"

#include <cmath>

#include "common/ap/log/ap_log.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_intersect.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/geometry/m3d_point_set.h"
#include "common/m3d/m3d_sincos.h"
#include "common/m3d/bv/m3d_sphere.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

float m3dFootprintRotatedExtents(const m3dFOOTPRINT &, const m3dV *p, int count, float deg, float &uMin,
                                 float &uMax, float &vMin, float &vMax) {
  float s, c;
  m3dSinCos(s, c, deg * 0.017453292f);
  uMin = vMin = 3.4028235e38f;
  uMax = vMax = -3.4028235e38f;
  for (int i = 0; i < count; ++i) {
    float u = p[i].x * c + p[i].z * s, v = -p[i].x * s + p[i].z * c;
    uMin = std::fmin(uMin, u), uMax = std::fmax(uMax, u);
    vMin = std::fmin(vMin, v), vMax = std::fmax(vMax, v);
  }
  if (count == 1) {
    uMin -= 0.1f, uMax += 0.1f, vMin -= 0.1f, vMax += 0.1f;
  }
  return (uMax - uMin) + (vMax - vMin);
}

void m3dFOOTPRINT::SetRotatedRect(float deg, float uMin, float uMax, float vMin, float vMax) {
  float s, c;
  m3dSinCos(s, c, -deg * 0.017453292f);
  uMin -= 0.000001f, vMin -= 0.000001f, uMax += 0.000001f, vMax += 0.000001f;
  auto at = [&](float u, float v) { return m3dV2{v * s + u * c, v * c - u * s}; };
  count = 4;
  verts[0] = at(uMin, vMin);
  verts[1] = at(uMax, vMin);
  verts[2] = at(uMax, vMax);
  verts[3] = at(uMin, vMax);
}

void m3dFOOTPRINT::FitToPoints(const m3dV *p, int n) {
  if (n <= 0) return;
  yMin = yMax = p[0].y;
  for (int i = 1; i < n; ++i) yMin = std::fmin(yMin, p[i].y), yMax = std::fmax(yMax, p[i].y);
  // Only multiples of 5 degrees in [0, 85] are tried, by the half perimeter;
  // an exact tie keeps the earlier angle.
  float best = kUnlimited, bestDeg = 0.0f;
  for (int a = 0; a < 18; ++a) {
    float u0, u1, v0, v1;
    float m = m3dFootprintRotatedExtents(*this, p, n, 5.0f * a, u0, u1, v0, v1);
    if (m < best) best = m, bestDeg = 5.0f * a;
  }
  float u0, u1, v0, v1;
  m3dFootprintRotatedExtents(*this, p, n, bestDeg, u0, u1, v0, v1);
  SetRotatedRect(bestDeg, u0, u1, v0, v1);
}

bool m3dFOOTPRINT::Expand(const m3dV &P, const m3dV &N) {
  float ax = verts[1].x - verts[0].x, az = verts[1].y - verts[0].y;
  float bx = verts[3].x - verts[0].x, bz = verts[3].y - verts[0].y;
  bool aOk = std::sqrt(ax * ax + az * az) >= 0.00001f, bOk = std::sqrt(bx * bx + bz * bz) >= 0.00001f;
  if (aOk && !bOk) {
    bx = -az, bz = ax;
  } else if (!aOk && bOk) {
    ax = bz, az = -bx;
  } else if (!aOk && !bOk) {
    ax = 1, az = 0, bx = 0, bz = 1;
  }
  float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
  if (la >= 0.000001f) ax /= la, az /= la;
  if (lb >= 0.000001f) bx /= lb, bz /= lb;
  auto move = [](m3dV2 &v, float ka, float ax_, float az_, float kb, float bx_, float bz_) {
    v.x += ka * ax_ + kb * bx_;
    v.y += ka * az_ + kb * bz_;
  };
  move(verts[0], -N.x, ax, az, -N.z, bx, bz);
  move(verts[1], P.x, ax, az, -N.z, bx, bz);
  move(verts[2], P.x, ax, az, P.z, bx, bz);
  move(verts[3], -N.x, ax, az, P.z, bx, bz);
  yMin -= N.y;
  yMax += P.y;
  if (!IsValidRect()) apLOG(apLOG_LEVEL_ERROR, "engine/math", "Invalid prism");
  return la >= -(P.x + N.x) && lb >= -(P.z + N.z);
}

// ---------------------------------------------------------------------------
// Tests and measures
// ---------------------------------------------------------------------------

bool m3dFOOTPRINT::IsValidRect() const {
  int n = m3dPolygonCount(count);
  if (n < 4) return false;
  for (int i = 0; i < n; ++i) {
    const m3dV2 &a = verts[i], &b = verts[(i + 1) % n], &c = verts[(i + 2) % n];
    m3dV e01 = V(b.x - a.x, 0, b.y - a.y), e12 = V(c.x - b.x, 0, c.y - b.y);
    if (Cross(e01, e12).y > 0.00001f) return false;
  }
  if (!(yMin <= yMax - 0.000001f)) return false;
  auto len = [&](int i, int j) {
    float dx = verts[j].x - verts[i].x, dy = verts[j].y - verts[i].y;
    return std::sqrt(dx * dx + dy * dy);
  };
  float s01 = len(0, 1), s12 = len(1, 2), s23 = len(2, 3), s30 = len(3, 0);
  if (!(std::fabs(s01 - s23) < 0.005f) || !(std::fabs(s12 - s30) < 0.005f)) return false;
  if (!(s01 >= 0.00001f && s12 >= 0.00001f && s23 >= 0.00001f && s30 >= 0.00001f)) return false;
  for (int i = 0; i < 4; ++i) {
    const m3dV2 &a = verts[i], &b = verts[(i + 1) % 4], &c = verts[(i + 2) % 4];
    float ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (!(std::fabs((ux * vx + uy * vy) / (lu * lv)) < 0.001f)) return false;
  }
  return true;
}

bool m3dFOOTPRINT::IsPointInside(const m3dV &p) const {
  if (!(p.y >= yMin - 0.001f && p.y <= yMax + 0.001f)) return false;
  return m3dPointInPolygon2D(verts, m3dPolygonCount(count), m3dV2{p.x, p.z}, 0.2f);
}

m3dV m3dFOOTPRINT::GetCenter() const {
  return V((verts[0].x + verts[2].x) * 0.5f, (yMin + yMax) * 0.5f, (verts[0].y + verts[2].y) * 0.5f);
}

void m3dFOOTPRINT::GetBoundingSphere(m3dSPHERE &out) const {
  out.center = GetCenter();
  out.radius = Dist(out.center, V(verts[0].x, yMin, verts[0].y)) + 0.1f;
}

void m3dFOOTPRINT::GetCorners(m3dV c[8]) const {
  for (int i = 0; i < 4; ++i) {
    c[i] = V(verts[i].x, yMin, verts[i].y);
    c[i + 4] = V(verts[i].x, yMax, verts[i].y);
  }
}

bool m3dFOOTPRINT::IsInsideSphere(const m3dSPHERE &s) const {
  m3dV c[8];
  GetCorners(c);
  return CornersInsideSphere(c, s.center, s.radius);
}

void m3dFOOTPRINT::GetFace(int k, m3dPOLYGON3D &out) const {
  out.count = 4;
  if (k < 0 || k > 5) return;
  // Corner numbers: B0..B3 = 0..3, T0..T3 = 4..7.
  static const int kFaces[6][4] = {{4, 5, 1, 0}, {5, 6, 2, 1}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 1, 2, 3}, {7, 6, 5, 4}};
  m3dV c[8];
  GetCorners(c);
  for (int i = 0; i < 4; ++i) out.verts[i] = c[kFaces[k][i]];
}

void m3dFOOTPRINT::GetFaces(m3dPOLYGON3D out[6]) const {
  for (int k = 0; k < 6; ++k) GetFace(k, out[k]);
}

int m3dFOOTPRINT::ClassifyPlane(const m3dV &planePoint, const m3dV &n) const {
  m3dV c[8];
  GetCorners(c);
  return m3dClassifyPointsPlane(planePoint, n, 8, c);
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

void m3dFOOTPRINT::GetGlobalToLocal(m3dMATRIX &out) const {
  m3dV o = V(verts[0].x, yMin, verts[0].y);
  m3dV x = V(verts[1].x - verts[0].x, 0, verts[1].y - verts[0].y);
  m3dV z = V(verts[3].x - verts[0].x, 0, verts[3].y - verts[0].y);
  Normalize(x);
  Normalize(z);
  m3dV y = V(0, 1, 0);
  out.SetIdentity();
  const m3dV axes[3] = {x, y, z};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out.m[r][c] = Comp(axes[c], r);
  out.m[3][0] = -Dot(o, x);
  out.m[3][1] = -yMin;
  out.m[3][2] = -Dot(o, z);
}

bool m3dFOOTPRINT::GetLocalToGlobal(m3dMATRIX &out) const {
  m3dMATRIX toLocal;
  GetGlobalToLocal(toLocal);
  return toLocal.Invert(out);
}

void m3dFOOTPRINT::GetOBB(m3dOBB &out) const {
  out.org = V(verts[0].x, yMin, verts[0].y);
  m3dV vx = V(verts[1].x - verts[0].x, 0, verts[1].y - verts[0].y);
  float sx = Len(vx);
  if (sx < 0.000001f) {
    sx = 0.0001f;
    vx.x = 0.0001f;
  }
  Normalize(vx);
  float sy = yMax - yMin;
  if (sy < 0.000001f) sy = 0.0001f;
  m3dV vy = V(0, 1, 0);
  m3dV vz = V(verts[3].x - verts[0].x, 0, verts[3].y - verts[0].y);
  float sz = Len(vz);
  if (sz < 0.0001f) {
    vz = Cross(vx, vy);
    sz = 0.0001f;
  }
  Normalize(vz);
  out.vx = vx;
  out.vy = vy;
  out.vz = vz;
  out.size = V(sx, sy, sz);
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

int m3dFOOTPRINT::PointQuery(const m3dV &p, float limit, float *dist, m3dV *closest, int *face) const {
  if (IsPointInside(p)) {
    if (dist) *dist = 0.0f;
    if (closest) *closest = p;
    return 2;
  }
  float best = limit;
  int bestFace = -1;
  m3dV bestPt{};
  for (int k = 0; k < 6; ++k) {
    m3dPOLYGON3D f;
    GetFace(k, f);
    m3dV n, c;
    m3dPolygon3DNormal(f, n);
    float d;
    if (m3dClosestPointOnPolygon3D(p, f, n, true, &c, &d, kUnlimited) && d < best) {
      best = d;
      bestFace = k;
      bestPt = c;
    }
  }
  if (bestFace < 0) return 0;
  if (dist) *dist = best;
  if (closest) *closest = bestPt;
  if (face) *face = bestFace;
  return 1;
}

int m3dFOOTPRINT::RayCast(const m3dV &o, const m3dV &d, m3dV *hit, float *dist, int *face) const {
  if (IsPointInside(o)) {
    if (hit) *hit = o;
    if (dist) *dist = 0.0f;
    return 2;
  }
  for (int k = 0; k < 6; ++k) {
    m3dPOLYGON3D f;
    GetFace(k, f);
    m3dV n;
    m3dPolygon3DNormal(f, n);
    float den = Dot(n, d);
    if (!(den <= -0.000001f)) continue;
    float s = (Dot(n, o) - Dot(n, f.verts[0])) / den;
    if (s > 0.0f) continue;
    m3dV h = Sub(o, Mul(d, s));
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    bool in;
    if (ay >= ax && ay >= az)
      in = m3dPointInPolygonXZ(f, h, 0.000001f);
    else if (ax >= az)
      in = m3dPointInPolygonYZ(f, h, 0.000001f);
    else
      in = m3dPointInPolygonXY(f, h, 0.000001f);
    if (!in) continue;
    if (hit) *hit = h;
    if (dist) *dist = Dist(h, o);
    if (face) *face = k;
    return 1;
  }
  return 0;
}

int m3dFOOTPRINT::SegmentHitsFace(const m3dV &o, const m3dV &d, float len, float limit, int *face, float *dist,
                                  m3dV *point) const {
  if (IsPointInside(o)) return 1;
  m3dV e = MulAdd(o, d, len);
  for (int k = 0; k < 6; ++k) {
    m3dPOLYGON3D f;
    GetFace(k, f);
    m3dV n, onSeg, onFace;
    m3dPolygon3DNormal(f, n);
    float dd;
    int edge;
    if (m3dSegmentPolygonClosest(o, e, f, n, onSeg, onFace, dd, edge, limit)) {
      if (face) *face = k;
      if (dist) *dist = dd;
      if (point) *point = onFace;
      return 1;
    }
  }
  return 0;
}
