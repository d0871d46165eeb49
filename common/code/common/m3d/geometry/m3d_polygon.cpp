// Polygon records and 2D rectangles: measures, winding, duplicate removal,
// point-in-polygon tests and closest points.
#include "common/m3d/geometry/m3d_polygon.h"

#include <cmath>

#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_point_set.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// Rectangles and side tests
// ---------------------------------------------------------------------------

static bool RectEmpty(const m3dRECT2D &r) { return r.maxX - r.minX < 1e-6f || r.maxY - r.minY < 1e-6f; }

void m3dRect2DAnchor(m3dRECT2D &out, const m3dRECT2D &parent, const m3dRECT2D &offsets) {
  // Non-negative offsets measure from the near edge, negative ones from the far
  // edge; a non-negative far offset is a size.
  out.minX = offsets.minX + (offsets.minX >= 0.0f ? parent.minX : parent.maxX);
  out.maxX = offsets.maxX + (offsets.maxX >= 0.0f ? out.minX : parent.maxX);
  out.minY = offsets.minY + (offsets.minY >= 0.0f ? parent.minY : parent.maxY);
  out.maxY = offsets.maxY + (offsets.maxY >= 0.0f ? out.minY : parent.maxY);
}

void m3dRect2DAddPoint(m3dRECT2D &r, float x, float y) {
  if (RectEmpty(r)) {
    r = m3dRECT2D{x, y, x + 1e-4f, y + 1e-4f};
    return;
  }
  r.minX = std::fmin(r.minX, x);
  r.minY = std::fmin(r.minY, y);
  r.maxX = std::fmax(r.maxX, x + 1e-4f);
  r.maxY = std::fmax(r.maxY, y + 1e-4f);
}

void m3dRect2DAddRect(m3dRECT2D &r, const m3dRECT2D &o) {
  if (RectEmpty(r)) {
    r = o;
    return;
  }
  // The other rectangle already carries its margin: take it off before adding.
  m3dRect2DAddPoint(r, o.minX, o.minY);
  m3dRect2DAddPoint(r, o.maxX - 1e-4f, o.minY);
  m3dRect2DAddPoint(r, o.minX, o.maxY - 1e-4f);
  m3dRect2DAddPoint(r, o.maxX - 1e-4f, o.maxY - 1e-4f);
}

bool m3dRect2DOverlaps(const m3dRECT2D &r, const m3dRECT2D &o) {
  return o.minX < r.maxX && o.maxX > r.minX && o.minY < r.maxY && o.maxY > r.minY;
}

static float Area2(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c) {
  return Cross2(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}

int m3dSideOfLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, float tol) {
  float s = Area2(p, a, b);
  if (s < -tol) return -1;
  if (s > tol) return 1;
  return 0;
}

int m3dSideOfLine2DFar(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, float dist) {
  float d = m3dDistPointLine2D(p, a, b);
  if (!(d >= dist)) return 0;
  float s = Area2(p, a, b);
  if (s > 0.0f) return -1;
  if (s < 0.0f) return 1;
  return 0;
}

int m3dSideOfLineXZ(const m3dV &a, const m3dV &b, const m3dV &c, float tol) {
  float s = Cross2(b.x - a.x, b.z - a.z, c.x - a.x, c.z - a.z);
  if (s > tol) return -1;
  if (s < -tol) return 1;
  return 0;
}

int m3dSideOfLineYZ(const m3dV &a, const m3dV &b, const m3dV &c, float tol) {
  float s = Cross2(b.y - a.y, b.z - a.z, c.y - a.y, c.z - a.z);
  if (s > tol) return -1;
  if (s < -tol) return 1;
  return 0;
}

bool m3dCollinear2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, float tol) {
  return std::fabs(Area2(a, b, c)) < tol;
}

// ---------------------------------------------------------------------------
// Normals, areas, centroids, perimeters, bounds
// ---------------------------------------------------------------------------

m3dV &m3dPolygon3DCross(const m3dPOLYGON3D &poly, m3dV &out) {
  out = Cross(Sub(poly.verts[1], poly.verts[0]), Sub(poly.verts[2], poly.verts[1]));
  return out;
}

m3dV &m3dPolygon3DNormal(const m3dPOLYGON3D &poly, m3dV &out) {
  m3dPolygon3DCross(poly, out);
  Normalize(out);
  return out;
}

float m3dPolygon3DArea(const m3dPOLYGON3D &poly) {
  int n = m3dPolygonCount(poly.count);
  float area = 0.0f;
  for (int i = 1; i + 1 < n; ++i)
    area += 0.5f * Len(Cross(Sub(poly.verts[i], poly.verts[0]), Sub(poly.verts[i + 1], poly.verts[0])));
  return area;
}

float m3dPolygon2DArea(const m3dPOLYGON2D &poly) {
  int n = m3dPolygonCount(poly.count);
  float area = 0.0f;
  for (int i = 1; i + 1 < n; ++i) area += 0.5f * std::fabs(Area2(poly.verts[0], poly.verts[i], poly.verts[i + 1]));
  return area;
}

m3dV &m3dPolygon3DCentroid(const m3dPOLYGON3D &poly, m3dV &out) {
  int n = m3dPolygonCount(poly.count);
  const m3dV *v = poly.verts;
  if (n == 3) {
    out = Mul(Add(Add(v[0], v[1]), v[2]), 0.33333334f);
    return out;
  }
  m3dV sum = V(0, 0, 0);
  float total = 0.0f;
  for (int i = 1; i + 1 < n; ++i) {
    float a = 0.5f * Len(Cross(Sub(v[i], v[0]), Sub(v[i + 1], v[0])));
    sum = Add(sum, Mul(Add(Add(v[0], v[i]), v[i + 1]), a * 0.33333334f));
    total += a;
  }
  out = Mul(sum, 1.0f / total);
  return out;
}

m3dV2 &m3dPolygon2DCentroid(const m3dPOLYGON2D &poly, m3dV2 &out) {
  int n = m3dPolygonCount(poly.count);
  const m3dV2 *v = poly.verts;
  if (n == 3) {
    out = m3dV2{(v[0].x + v[1].x + v[2].x) * 0.33333334f, (v[0].y + v[1].y + v[2].y) * 0.33333334f};
    return out;
  }
  float sx = 0.0f, sy = 0.0f, total = 0.0f;
  for (int i = 1; i + 1 < n; ++i) {
    float a = 0.5f * std::fabs(Area2(v[0], v[i], v[i + 1]));
    sx += (v[0].x + v[i].x + v[i + 1].x) * a * 0.33333334f;
    sy += (v[0].y + v[i].y + v[i + 1].y) * a * 0.33333334f;
    total += a;
  }
  out = m3dV2{sx / total, sy / total};
  return out;
}

float m3dPolygon3DPerimeter(const m3dPOLYGON3D &poly) {
  int n = m3dPolygonCount(poly.count);
  float len = 0.0f;
  for (int i = 0; i < n; ++i) len += Dist(poly.verts[(i + 1) % n], poly.verts[i]);
  return len;
}

float m3dPolygon2DPerimeter(const m3dPOLYGON2D &poly) {
  int n = m3dPolygonCount(poly.count);
  float len = 0.0f;
  for (int i = 0; i < n; ++i) {
    const m3dV2 &a = poly.verts[i], &b = poly.verts[(i + 1) % n];
    len += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  }
  return len;
}

float m3dPolygon2DDiameter(const m3dPOLYGON2D &poly, m3dV2 *outA, m3dV2 *outB) {
  int n = m3dPolygonCount(poly.count);
  float best = 0.0f;
  int bi = -1, bj = -1;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      float dx = poly.verts[j].x - poly.verts[i].x, dy = poly.verts[j].y - poly.verts[i].y;
      float sq = dx * dx + dy * dy;
      if (sq > best) {
        best = sq;
        bi = i;
        bj = j;
      }
    }
  if (outA && outB && bi >= 0) {
    *outA = poly.verts[bi];
    *outB = poly.verts[bj];
  }
  return std::sqrt(best);
}

void m3dPolygon3DBounds(const m3dPOLYGON3D &poly, m3dV &outMin, m3dV &outMax) {
  outMin = V(kUnlimited, kUnlimited, kUnlimited);
  outMax = V(-kUnlimited, -kUnlimited, -kUnlimited);
  int n = m3dPolygonCount(poly.count);
  for (int i = 0; i < n; ++i) {
    outMin = Min(outMin, poly.verts[i]);
    outMax = Max(outMax, poly.verts[i]);
  }
}

void m3dPolygon2DBounds(const m3dPOLYGON2D &poly, m3dV2 &outMin, m3dV2 &outMax) {
  outMin = m3dV2{kUnlimited, kUnlimited};
  outMax = m3dV2{-kUnlimited, -kUnlimited};
  int n = m3dPolygonCount(poly.count);
  for (int i = 0; i < n; ++i) {
    outMin.x = std::fmin(outMin.x, poly.verts[i].x);
    outMin.y = std::fmin(outMin.y, poly.verts[i].y);
    outMax.x = std::fmax(outMax.x, poly.verts[i].x);
    outMax.y = std::fmax(outMax.y, poly.verts[i].y);
  }
}

// ---------------------------------------------------------------------------
// Edges, comparisons, conversions
// ---------------------------------------------------------------------------

void m3dPolygon3DGetEdge(const m3dPOLYGON3D &poly, int k, m3dV &outStart, m3dV &outEnd) {
  int n = m3dPolygonCount(poly.count);
  if (n <= 0) return;
  k = ((k % n) + n) % n;
  outStart = poly.verts[k];
  outEnd = poly.verts[(k + 1) % n];
}

bool m3dPolygon3DEqual(const m3dPOLYGON3D &a, const m3dPOLYGON3D &b, float tol) {
  if (a.count != b.count) return false;
  int n = m3dPolygonCount(a.count);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(Comp(a.verts[i], c) - Comp(b.verts[i], c)) < tol)) return false;
  return true;
}

bool m3dPolygon2DEqual(const m3dPOLYGON2D &a, const m3dPOLYGON2D &b, float tol) {
  if (a.count != b.count) return false;
  int n = m3dPolygonCount(a.count);
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(a.verts[i].x - b.verts[i].x) < tol) || !(std::fabs(a.verts[i].y - b.verts[i].y) < tol))
      return false;
  return true;
}

static int To2D(const m3dPOLYGON3D &src, m3dPOLYGON2D &out, int i0, int i1) {
  int n = m3dPolygonCount(src.count);
  out.count = n;
  for (int i = 0; i < n; ++i) out.verts[i] = m3dV2{Comp(src.verts[i], i0), Comp(src.verts[i], i1)};
  return n;
}
int m3dPolygon3DToXY(const m3dPOLYGON3D &src, m3dPOLYGON2D &out) { return To2D(src, out, 0, 1); }
int m3dPolygon3DToXZ(const m3dPOLYGON3D &src, m3dPOLYGON2D &out) { return To2D(src, out, 0, 2); }
int m3dPolygon3DToYZ(const m3dPOLYGON3D &src, m3dPOLYGON2D &out) { return To2D(src, out, 1, 2); }

static void To3D(const m3dPOLYGON2D &src, m3dPOLYGON3D &out, int i0, int i1) {
  int n = m3dPolygonCount(src.count);
  out.count = n;
  for (int i = 0; i < n; ++i) {
    m3dV v = V(0, 0, 0);
    CompRef(v, i0) = src.verts[i].x;
    CompRef(v, i1) = src.verts[i].y;
    out.verts[i] = v;
  }
}
void m3dPolygon2DToXY(const m3dPOLYGON2D &src, m3dPOLYGON3D &out) { To3D(src, out, 0, 1); }
void m3dPolygon2DToXZ(const m3dPOLYGON2D &src, m3dPOLYGON3D &out) { To3D(src, out, 0, 2); }
void m3dPolygon2DToYZ(const m3dPOLYGON2D &src, m3dPOLYGON3D &out) { To3D(src, out, 1, 2); }

// ---------------------------------------------------------------------------
// Winding and clean-up
// ---------------------------------------------------------------------------

// The reversed outline starts at the old third vertex: V2, V1, V0, Vn-1, ..., V3.
template <typename T>
static void ReverseVerts(T *v, int n) {
  if (n < 3) return;
  T tmp[m3dPOLYGON_MAX_VERTS];
  for (int i = 0; i < n; ++i) tmp[i] = v[((2 - i) % n + n) % n];
  for (int i = 0; i < n; ++i) v[i] = tmp[i];
}
void m3dPolygon3DReverse(m3dPOLYGON3D &poly) { ReverseVerts(poly.verts, m3dPolygonCount(poly.count)); }
void m3dPolygon2DReverse(m3dPOLYGON2D &poly) { ReverseVerts(poly.verts, m3dPolygonCount(poly.count)); }

static float CornerTurn(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c) {
  return Cross2(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y);
}

bool m3dPolygon2DMakeClockwise(m3dPOLYGON2D &poly) {
  if (m3dPolygonCount(poly.count) < 3) return false;
  if (CornerTurn(poly.verts[0], poly.verts[1], poly.verts[2]) > 1e-5f) {
    m3dPolygon2DReverse(poly);
    return true;
  }
  return false;
}

bool m3dPolygon2DIsConvexClockwise(const m3dPOLYGON2D &poly) {
  int n = m3dPolygonCount(poly.count);
  for (int i = 0; i < n; ++i)
    if (CornerTurn(poly.verts[i], poly.verts[(i + 1) % n], poly.verts[(i + 2) % n]) > 1e-5f) return false;
  return true;
}

template <typename T, typename Near>
static bool RemoveDuplicates(T *v, int32_t &count, Near near) {
  int n = m3dPolygonCount(count);
  int i = 0;
  while (i < n && n > 1) {
    if (near(v[i], v[(i + 1) % n])) {
      for (int k = i; k + 1 < n; ++k) v[k] = v[k + 1];
      --n;
    } else {
      ++i;
    }
  }
  count = n;
  return n > 2;
}

bool m3dPolygon3DRemoveDuplicates(m3dPOLYGON3D &poly) {
  return RemoveDuplicates(poly.verts, poly.count, [](const m3dV &a, const m3dV &b) {
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.z - b.z) < 0.01f;
  });
}

bool m3dPolygon2DRemoveDuplicates(m3dPOLYGON2D &poly) {
  return RemoveDuplicates(poly.verts, poly.count, [](const m3dV2 &a, const m3dV2 &b) {
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f;
  });
}

// ---------------------------------------------------------------------------
// Point in polygon
// ---------------------------------------------------------------------------

bool m3dPointInConvexPolygon2D(const m3dPOLYGON2D &poly, const m3dV2 &p, float tol) {
  int n = m3dPolygonCount(poly.count);
  if (n < 3) return false;
  const m3dV2 *v = poly.verts;
  bool ccw = CornerTurn(v[0], v[1], v[2]) > tol;
  for (int k = 0; k < n; ++k) {
    const m3dV2 &a = v[k], &b = v[(k + 1) % n];
    float c = Cross2(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
    if (ccw ? c < -tol : c > tol) return false;
  }
  return true;
}

bool m3dPointInPolygonXZ(const m3dPOLYGON3D &poly, const m3dV &p, float tol) {
  int n = m3dPolygonCount(poly.count);
  if (n < 3) return false;
  const m3dV *v = poly.verts;
  // Unlike the 2D form, a first corner within the tolerance counts as
  // counter-clockwise here.
  float turn = Cross2(v[1].x - v[0].x, v[1].z - v[0].z, v[2].x - v[1].x, v[2].z - v[1].z);
  bool ccw = turn >= -tol;
  for (int k = 0; k < n; ++k) {
    const m3dV &a = v[k], &b = v[(k + 1) % n];
    float c = Cross2(b.x - a.x, b.z - a.z, p.x - a.x, p.z - a.z);
    if (ccw ? c < -tol : c > tol) return false;
  }
  return true;
}

bool m3dPointInPolygon3D(const m3dPOLYGON3D &poly, const m3dV &p, const m3dV *normal, float tol) {
  m3dV n;
  if (normal)
    n = *normal;
  else
    m3dPolygon3DNormal(poly, n);
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay) {
    if (ax > az) return m3dPointInPolygonYZ(poly, p, tol);
    return m3dPointInPolygonXY(poly, p, tol);
  }
  if (ay > az) return m3dPointInPolygonXZ(poly, p, tol);
  return m3dPointInPolygonXY(poly, p, tol);
}

// ---------------------------------------------------------------------------
// Closest points
// ---------------------------------------------------------------------------

float m3dClosestPointOnPolygon2D(const m3dV2 &p, const m3dPOLYGON2D &poly, m3dV2 *out) {
  int n = m3dPolygonCount(poly.count);
  if (n >= 3 && m3dPointInConvexPolygon2D(poly, p, 1e-6f)) {
    if (out) *out = p;
    return 0.0f;
  }
  if (n <= 0) {
    if (out) *out = p;
    return 0.0f;
  }
  float best = 3.4028235e38f;
  m3dV2 bestPt = poly.verts[0];
  for (int k = 0; k < n; ++k) {
    // Closing edge first, then V0 -> V1, ...
    const m3dV2 &a = poly.verts[(k + n - 1) % n], &b = poly.verts[k];
    m3dV2 c;
    float sq = m3dDistSqPointSegment2D(p, a, b, &c);
    if (sq < best) {
      best = sq;
      bestPt = c;
    }
  }
  if (out) *out = bestPt;
  return std::sqrt(best);
}

float m3dClosestPointOnTriangle2D(const m3dV2 &p, const m3dV2 tri[3], m3dV2 *out) {
  m3dPOLYGON2D poly;
  poly.count = 3;
  poly.verts[0] = tri[0];
  poly.verts[1] = tri[1];
  poly.verts[2] = tri[2];
  return m3dClosestPointOnPolygon2D(p, poly, out);
}

bool m3dClosestPointOnPolygon3D(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV &n, bool bothSides, m3dV *out,
                                float *outDist, float limit) {
  int cnt = m3dPolygonCount(poly.count);
  if (cnt < 3) return false;
  const m3dV *v = poly.verts;
  float m = Dot(Sub(p, v[0]), n);
  if (m > limit || m < -limit) return false;
  if (!bothSides && m < -1e-6f) return false;
  m3dV e = Sub(v[1], v[0]);
  if (LenSq(e) < 1e-12f) {
    if (DistSq(v[2], v[0]) >= 1e-12f) {
      float d;
      m3dV c;
      if (!m3dPointSegmentWithin(p, v[0], v[2], limit, &d, &c)) return false;
      if (out) *out = c;
      if (outDist) *outDist = d;
      return true;
    }
    float d = Dist(p, v[0]);
    if (!(d < limit)) return false;
    if (out) *out = v[0];
    if (outDist) *outDist = d;
    return true;
  }
  // Work in the polygon's plane frame: x along the first edge, y along the
  // normal, z completing it, centred on V0.
  m3dV ax = Normalized(e), az = Cross(ax, n);
  auto toLocal = [&](const m3dV &q) {
    m3dV d = Sub(q, v[0]);
    return V(Dot(d, ax), Dot(d, n), Dot(d, az));
  };
  m3dPOLYGON3D local;
  local.count = cnt;
  for (int i = 0; i < cnt; ++i) local.verts[i] = toLocal(v[i]);
  m3dV lp = toLocal(p);
  if (m3dPointInPolygonXZ(local, lp, 1e-6f)) {
    if (outDist) *outDist = std::fabs(m);
    if (out) *out = Sub(p, Mul(n, m));
    return true;
  }
  float best = 0.0f;
  m3dV bestPt = local.verts[0];
  m3dDistSqPointSegmentXZ(lp, local.verts[cnt - 1], local.verts[0], kUnlimited, &best, &bestPt);
  for (int k = 0; k + 1 < cnt; ++k) {
    float sq;
    m3dV c;
    if (m3dDistSqPointSegmentXZ(lp, local.verts[k], local.verts[k + 1], best, &sq, &c)) {
      best = sq;
      bestPt = c;
    }
  }
  if (best > limit * limit) return false;
  m3dV global = Add(v[0], Add(Mul(ax, bestPt.x), Add(Mul(n, bestPt.y), Mul(az, bestPt.z))));
  float full = Dist(p, global);
  if (full > limit + 5e-6f) return false;
  if (outDist) *outDist = full;
  if (out) *out = global;
  return true;
}

bool m3dPointNearPolygonXZ(const m3dPOLYGON3D &poly, const m3dV &p, float dist) {
  int n = m3dPolygonCount(poly.count);
  if (n <= 0) return false;
  if (m3dPointInPolygonXZ(poly, p, 1e-6f)) return true;
  m3dV lo, hi;
  m3dPolygon3DBounds(poly, lo, hi);
  float cx = (lo.x + hi.x) * 0.5f, cz = (lo.z + hi.z) * 0.5f;
  float rx = (hi.x - lo.x) * 0.5f, rz = (hi.z - lo.z) * 0.5f;
  float radius = std::sqrt(rx * rx + rz * rz);
  float dx = p.x - cx, dz = p.z - cz;
  if (std::sqrt(dx * dx + dz * dz) > radius + dist) return false;
  return m3dPolygonTouchesCircleXZ(poly, p, dist);
}
