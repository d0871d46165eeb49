// Intersection queries: lines and segments, rays against planes, triangles and
// prisms, plane pairs, segments against planes and polygons.
#include "common/m3d/geometry/m3d_intersect.h"

#include <cmath>

#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/m3d_vec_helpers.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// 2D and XZ lines
// ---------------------------------------------------------------------------

namespace {

// With dA = a1 - a0 and dB = b1 - b0: h = cross2(dB, dA) and the crossing on
// B is b0 + u dB with u = cross2(a0 - b0, dA) / h.
struct Crossing {
  float h, u;
};
Crossing Cross2D(float a0x, float a0y, float a1x, float a1y, float b0x, float b0y, float b1x, float b1y) {
  float dAx = a1x - a0x, dAy = a1y - a0y, dBx = b1x - b0x, dBy = b1y - b0y;
  float h = Cross2(dBx, dBy, dAx, dAy);
  float u = std::fabs(h) < 1e-6f ? 0.0f : Cross2(a0x - b0x, a0y - b0y, dAx, dAy) / h;
  return Crossing{h, u};
}

}  // namespace

bool m3dIntersectLines2D(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &q0, const m3dV2 &q1, m3dV2 &out) {
  Crossing c = Cross2D(p0.x, p0.y, p1.x, p1.y, q0.x, q0.y, q1.x, q1.y);
  if (std::fabs(c.h) < 1e-6f) return false;
  out = m3dV2{q0.x + c.u * (q1.x - q0.x), q0.y + c.u * (q1.y - q0.y)};
  return true;
}

bool m3dIntersectSegments2D(const m3dV2 &a0, const m3dV2 &a1, const m3dV2 &b0, const m3dV2 &b1, m3dV2 &out) {
  Crossing c = Cross2D(a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y);
  if (std::fabs(c.h) < 1e-6f) return false;
  if (c.u < -1e-6f || c.u > 1.000001f) return false;
  out = m3dV2{b0.x + c.u * (b1.x - b0.x), b0.y + c.u * (b1.y - b0.y)};
  return out.x >= std::fmin(a0.x, a1.x) - 1e-4f && out.x <= std::fmax(a0.x, a1.x) + 1e-4f &&
         out.y >= std::fmin(a0.y, a1.y) - 1e-4f && out.y <= std::fmax(a0.y, a1.y) + 1e-4f;
}

bool m3dIntersectLineSegment2D(const m3dV2 &a0, const m3dV2 &a1, const m3dV2 &b0, const m3dV2 &b1, m3dV2 &out) {
  Crossing c = Cross2D(a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y);
  if (std::fabs(c.h) < 1e-6f) return true;  // parallel: reported as touching, nothing written
  if (c.u < -1e-6f || c.u > 1.000001f) return false;
  out = m3dV2{b0.x + c.u * (b1.x - b0.x), b0.y + c.u * (b1.y - b0.y)};
  return true;
}

bool m3dIntersectLinesXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV *out) {
  Crossing c = Cross2D(a0.x, a0.z, a1.x, a1.z, b0.x, b0.z, b1.x, b1.z);
  if (std::fabs(c.h) < 1e-6f) return false;
  if (out) *out = V(b0.x + c.u * (b1.x - b0.x), 0.0f, b0.z + c.u * (b1.z - b0.z));
  return true;
}

bool m3dIntersectSegmentsXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV *out) {
  Crossing c = Cross2D(a0.x, a0.z, a1.x, a1.z, b0.x, b0.z, b1.x, b1.z);
  if (std::fabs(c.h) < 1e-6f) return false;
  if (c.u < -1e-6f || c.u > 1.000001f) return false;
  float x = b0.x + c.u * (b1.x - b0.x), z = b0.z + c.u * (b1.z - b0.z);
  if (!(x >= std::fmin(a0.x, a1.x) - 1e-4f && x <= std::fmax(a0.x, a1.x) + 1e-4f &&
        z >= std::fmin(a0.z, a1.z) - 1e-4f && z <= std::fmax(a0.z, a1.z) + 1e-4f))
    return false;
  if (out) *out = V(x, 0.0f, z);
  return true;
}

bool m3dIntersectLineSegmentXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV &out) {
  Crossing c = Cross2D(a0.x, a0.z, a1.x, a1.z, b0.x, b0.z, b1.x, b1.z);
  if (std::fabs(c.h) < 1e-6f) return true;  // parallel: no single point to give
  if (c.u < -1e-6f || c.u > 1.000001f) return false;
  out = V(b0.x + c.u * (b1.x - b0.x), 0.0f, b0.z + c.u * (b1.z - b0.z));
  return true;
}

// ---------------------------------------------------------------------------
// 3D lines
// ---------------------------------------------------------------------------

bool m3dIntersectLines3D(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out, float tol) {
  m3dV dP = Sub(p1, p0), dQ = Sub(q1, q0);
  if (!(std::fabs(Dot(Sub(p0, q0), Cross(dP, dQ))) < tol)) return false;
  float s = Cross2(q0.x - p0.x, q0.y - p0.y, dQ.x, dQ.y) / Cross2(dP.x, dP.y, dQ.x, dQ.y);
  out = MulAdd(p0, dP, s);
  return true;
}

bool m3dIntersectLinesChecked(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out) {
  m3dV dP = Sub(p0, p1), dQ = Sub(q0, q1);
  if (!NormalizeSafe(dP) || !NormalizeSafe(dQ)) return false;
  m3dV w = Sub(q0, p0);
  static const int kPlanes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto &pl : kPlanes) {
    int i = pl[0], j = pl[1];
    float det = Comp(dQ, i) * Comp(dP, j) - Comp(dP, i) * Comp(dQ, j);
    if (std::fabs(det) < 0.1f) continue;
    // a dP - b dQ = w in the plane (i, j)
    float a = (-Comp(w, i) * Comp(dQ, j) + Comp(dQ, i) * Comp(w, j)) / det;
    float b = (Comp(dP, i) * Comp(w, j) - Comp(dP, j) * Comp(w, i)) / det;
    m3dV x1 = MulAdd(p0, dP, a), x2 = MulAdd(q0, dQ, b);
    if (std::fabs(x1.x - x2.x) >= 1e-4f || std::fabs(x1.y - x2.y) >= 1e-4f || std::fabs(x1.z - x2.z) >= 1e-4f)
      return false;
    out = x1;
    return true;
  }
  return false;
}

bool m3dIntersectLineSegment3D(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out) {
  m3dV x;
  if (!m3dIntersectLinesChecked(p0, p1, q0, q1, x)) return false;
  m3dV d = Sub(q1, q0);
  float lo = -0.5f, hi = 1.5f;
  for (int i = 0; i < 3; ++i) {
    float di = Comp(d, i);
    if (std::fabs(di) > 1e-6f) {
      float t = (Comp(x, i) - Comp(q0, i)) / di;
      if (t > lo) lo = t;
      if (t < hi) hi = t;
    }
  }
  if (std::fabs(lo - hi) >= 0.1f || hi > 1.000001f || hi < -1e-6f) return false;
  out = x;
  return true;
}

bool m3dDropOntoPlane(const m3dV &p, const m3dV &v, const m3dV &n, m3dV *out) {
  if (std::fabs(n.y) < 1e-4f) return false;
  if (out) *out = V(p.x, p.y + Dot(Sub(v, p), n) / n.y, p.z);
  return true;
}

// ---------------------------------------------------------------------------
// Rays
// ---------------------------------------------------------------------------

bool m3dRayPlaneFront(const m3dV &o, const m3dV &d, const m3dV &v, const m3dV &n, m3dV *out, float *t) {
  float e = Dot(n, d);
  if (e > -1e-6f) return false;
  float s = Dot(n, Sub(v, o)) / e;
  if (s < 0.0f) return false;
  if (out) *out = MulAdd(o, d, s);
  if (t) *t = s;
  return true;
}

bool m3dRayPlane(const m3dV &o, const m3dV &d, const m3dV &v, const m3dV &n, m3dV *out, float *t) {
  float e = Dot(n, d);
  if (std::fabs(e) < 1e-6f) return false;
  float s = Dot(n, Sub(v, o)) / e;
  if (s < 0.0f) return false;
  if (out) *out = MulAdd(o, d, s);
  if (t) *t = s;
  return true;
}

bool m3dRayPolygonPlaneFront(const m3dV &o, const m3dV &d, const m3dPOLYGON3D &poly, m3dV *out, const m3dV *normal,
                             float *t) {
  m3dV n;
  if (normal)
    n = *normal;
  else
    m3dPolygon3DNormal(poly, n);
  return m3dRayPlaneFront(o, d, poly.verts[0], n, out, t);
}

bool m3dRayTriangleFront(const m3dV &o, const m3dV &d, const m3dV &v0, const m3dV &v1, const m3dV &v2, float &t) {
  m3dV e1 = Sub(v1, v0), e2 = Sub(v2, v0);
  m3dV p = Cross(d, e2);
  float det = Dot(e1, p);
  if (det < 1e-6f) return false;
  m3dV s = Sub(o, v0);
  float u = Dot(s, p);
  if (u < 0.0f || u > det) return false;
  m3dV q = Cross(s, e1);
  float v = Dot(d, q);
  if (v < 0.0f || u + v > det) return false;
  t = Dot(e2, q) / det;
  return true;
}

bool m3dRayTriangle(const m3dV &o, const m3dV &d, const m3dV &v0, const m3dV &v1, const m3dV &v2, float &t,
                    int &backSide) {
  m3dV e1 = Sub(v1, v0), e2 = Sub(v2, v0);
  m3dV p = Cross(d, e2);
  float det = Dot(e1, p);
  m3dV s = Sub(o, v0);
  float u = Dot(s, p);
  m3dV q = Cross(s, e1);
  float v = Dot(d, q);
  if (det > 1e-6f) {
    if (u < 0.0f || u > det || v < 0.0f || u + v > det) return false;
    backSide = 0;
  } else if (det < -1e-6f) {
    if (u > 0.0f || u < det || v > 0.0f || u + v < det) return false;
    backSide = 1;
  } else {
    return false;
  }
  t = Dot(e2, q) / det;
  return true;
}

bool m3dRayPrism(const m3dV &o, const m3dV &d, const m3dPOLYGON2D &outline, float yb, float yt, float &dist) {
  float best = 1e20f;
  if (std::fabs(d.y) >= 1e-6f) {
    float s = -1.0f;
    if (d.y > 0.0f && o.y < yb)
      s = (yb - o.y) / d.y;
    else if (d.y < 0.0f && o.y > yt)
      s = (yt - o.y) / d.y;
    if (s >= 0.0f) {
      m3dV h = MulAdd(o, d, s);
      if (m3dPointInConvexPolygon2D(outline, m3dV2{h.x, h.z}, 1e-6f)) best = s;
    }
  }
  int n = m3dPolygonCount(outline.count);
  if (std::sqrt(d.x * d.x + d.z * d.z) >= 1e-6f) {
    for (int k = 0; k < n; ++k) {
      const m3dV2 &e0 = outline.verts[k], &e1 = outline.verts[(k + 1) % n];
      float ex = e1.x - e0.x, ez = e1.y - e0.y;
      if (std::sqrt(ex * ex + ez * ez) < 1e-6f) continue;
      m3dPOLYGON3D quad;
      quad.count = 3;
      quad.verts[0] = V(e0.x, yb, e0.y);
      quad.verts[1] = V(e1.x, yb, e1.y);
      quad.verts[2] = V(e0.x, yt, e0.y);
      m3dV nrm;
      m3dPolygon3DNormal(quad, nrm);
      float nd = Dot(nrm, d);
      if (nd > -1e-6f) continue;
      float s = Dot(nrm, Sub(quad.verts[0], o)) / nd;
      if (s < 0.0f || s >= best) continue;
      m3dV h = MulAdd(o, d, s);
      if (!(h.y > yb - 1e-6f && h.y < yt + 1e-6f)) continue;
      if ((h.x - e0.x) * ex + (h.z - e0.y) * ez < 0.0f) continue;
      if ((h.x - e1.x) * -ex + (h.z - e1.y) * -ez < 0.0f) continue;
      best = s;
    }
  }
  dist = best;
  return best < 1e10f;
}

// ---------------------------------------------------------------------------
// Planes, segments, polygons
// ---------------------------------------------------------------------------

bool m3dIntersectPlanes(const m3dV &p1, const m3dV &n1, const m3dV &p2, const m3dV &n2, m3dV &outPoint,
                        m3dV &outDir) {
  m3dV d = Cross(n1, n2);
  if (Len(d) < 1e-4f) return false;
  Normalize(d);
  // The point on both planes and on the plane through the origin across the
  // line: three planes n_i . X = c_i solved by their cross products.
  float c1 = Dot(n1, p1), c2 = Dot(n2, p2);
  float det = Dot(n1, Cross(n2, d));
  if (std::fabs(det) < 1e-12f) return false;
  outPoint = Mul(Add(Mul(Cross(n2, d), c1), Mul(Cross(d, n1), c2)), 1.0f / det);
  outDir = d;
  return true;
}

bool m3dIntersectSegmentPlane(const m3dV &a, const m3dV &b, const m3dV &v, const m3dV &n, m3dV *out) {
  m3dV ab = Sub(b, a);
  float len = Len(ab);
  if (len < 1e-6f) {
    if (std::fabs(Dot(Sub(a, v), n)) < 1e-4f) {
      if (out) *out = a;
      return true;
    }
    return false;
  }
  m3dV u = Mul(ab, 1.0f / len);
  float un = Dot(u, n);
  if (std::fabs(un) < 1e-6f) return false;
  float t = Dot(n, Sub(v, a)) / un;
  if (t < 0.0f || t > len) return false;
  if (out) *out = MulAdd(a, u, t);
  return true;
}

bool m3dIntersectSegmentPolygon(const m3dV &a, const m3dV &b, const m3dPOLYGON3D &poly, const m3dV &n, m3dV *out) {
  if (m3dPolygonCount(poly.count) < 3) return false;
  m3dV plane = n;
  if (Len(Sub(b, a)) < 1e-6f) m3dPolygon3DNormal(poly, plane);
  m3dV hit;
  if (!m3dIntersectSegmentPlane(a, b, poly.verts[0], plane, &hit)) return false;
  if (!m3dPointInPolygon3D(poly, hit, &n, 1e-6f)) return false;
  if (out) *out = hit;
  return true;
}

bool m3dSegmentPlaneClosest(const m3dV &a, const m3dV &b, const m3dV &v, const m3dV &n, m3dV &outSeg,
                            m3dV &outPlane, float &outDist, float limit) {
  float da = Dot(Sub(a, v), n), db = Dot(Sub(b, v), n);
  if ((da > limit && db > limit) || (da < -1e-4f && db < -1e-4f)) return false;
  m3dV hit;
  if (m3dIntersectSegmentPlane(a, b, v, n, &hit)) {
    outSeg = hit;
    outPlane = hit;
    outDist = 0.0f;
    return true;
  }
  if (limit < std::fmin(da, db)) return false;
  const m3dV &end = da >= db ? b : a;
  outSeg = end;
  outDist = m3dProjectPointOnPlane(v, n, end, outPlane);
  return true;
}

bool m3dSegmentPolygonClosest(const m3dV &a, const m3dV &b, const m3dPOLYGON3D &poly, const m3dV &n, m3dV &outSeg,
                              m3dV &outPoly, float &outDist, int &outEdge, float limit) {
  int cnt = m3dPolygonCount(poly.count);
  if (cnt < 3) return false;
  const m3dV &v0 = poly.verts[0];
  float da = Dot(Sub(a, v0), n), db = Dot(Sub(b, v0), n);
  if ((da > limit && db > limit) || (da < -0.05f && db < -0.05f)) return false;
  m3dV hit;
  if (m3dIntersectSegmentPolygon(a, b, poly, n, &hit)) {
    outSeg = hit;
    outPoly = hit;
    outDist = 0.0f;
    outEdge = -1;
    return true;
  }
  float best = limit;
  bool found = false;
  m3dV bestSeg, bestPoly;
  int bestEdge = -1;
  for (int k = 0; k < cnt; ++k) {
    float d;
    m3dV onSeg, onEdge;
    if (m3dClosestPointsSegmentSegment(a, b, poly.verts[k], poly.verts[(k + 1) % cnt], best, &d, &onSeg, &onEdge)) {
      best = d;
      bestSeg = onSeg;
      bestPoly = onEdge;
      bestEdge = k;
      found = true;
    }
  }
  const m3dV *ends[2] = {&a, &b};
  for (const m3dV *e : ends) {
    float d;
    m3dV onPoly;
    if (m3dClosestPointOnPolygon3D(*e, poly, n, true, &onPoly, &d, best)) {
      best = d;
      bestSeg = *e;
      bestPoly = onPoly;
      bestEdge = -1;
      found = true;
    }
  }
  if (!found) return false;
  outSeg = bestSeg;
  outPoly = bestPoly;
  outDist = best;
  outEdge = bestEdge;
  return true;
}

int m3dClassifyPointsPlane(const m3dV &o, const m3dV &n, int count, const m3dV *points) {
  bool front = false, back = false;
  for (int i = 0; i < count; ++i) {
    if (Dot(Sub(points[i], o), n) >= 0.0f)
      front = true;
    else
      back = true;
  }
  if (front && back) return 0;
  return front ? -1 : 1;
}


bool m3dSegmentsIntersect2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, const m3dV2 &d) {
  if (std::fmax(a.x, b.x) < std::fmin(c.x, d.x) || std::fmax(c.x, d.x) < std::fmin(a.x, b.x)) return false;
  if (std::fmax(a.y, b.y) < std::fmin(c.y, d.y) || std::fmax(c.y, d.y) < std::fmin(a.y, b.y)) return false;
  m3dV2 ab = {b.x - a.x, b.y - a.y};
  m3dV2 cd = {d.x - c.x, d.y - c.y};
  float sideC = m3dCross2D(ab, {c.x - a.x, c.y - a.y});
  float sideD = m3dCross2D(ab, {d.x - a.x, d.y - a.y});
  if (sideC * sideD > 0.0f) return false;
  float sideA = m3dCross2D(cd, {a.x - c.x, a.y - c.y});
  float sideB = m3dCross2D(cd, {b.x - c.x, b.y - c.y});
  return sideA * sideB <= 0.0f;
}

int32_t m3dClassifyBoxInSlab(const m3dV &n, const m3dV &centre, const m3dV halfAxes[3], const m3dV &apex,
                             const m3dV edges[4], float distance) {
  if (m3dLengthSq(n) < 0.001f * 0.001f) return -1;
  float dots[4];
  for (int32_t k = 0; k < 4; ++k) dots[k] = m3dDot(n, edges[k]);
  bool ahead = dots[0] > 0.000001f;
  for (int32_t k = 1; k < 4; ++k)
    if ((dots[k] > 0.000001f) != ahead) return -1;
  float c = m3dDot(n, centre);
  float o = m3dDot(n, apex);
  float extent = std::fabs(m3dDot(n, halfAxes[0])) + std::fabs(m3dDot(n, halfAxes[1])) + std::fabs(m3dDot(n, halfAxes[2]));
  if (ahead) {
    float m = std::fmin(std::fmin(dots[0], dots[1]), std::fmin(dots[2], dots[3])) * distance + o;
    if (m > extent + c) return 1;
    if (c - extent > m) return -1;
    return 0;
  }
  float m = std::fmax(std::fmax(dots[0], dots[1]), std::fmax(dots[2], dots[3])) * distance + o;
  if (c - extent > m) return 1;
  if (m > extent + c) return -1;
  return 0;
}
