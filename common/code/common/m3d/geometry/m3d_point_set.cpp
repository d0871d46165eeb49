// Polygon and point-set helpers: coordinate-plane point-in-polygon tests,
// outline queries, plane sides, the 2D convex hull and a principal frame.
#include "common/m3d/geometry/m3d_point_set.h"

#include <algorithm>
#include <cmath>

#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// Point in polygon on XY / YZ
// ---------------------------------------------------------------------------

static bool PointInPolygonPlane(const m3dPOLYGON3D &poly, const m3dV &q, float tol, int i0, int i1) {
  int n = m3dPolygonCount(poly.count);
  if (n < 3) return false;
  const m3dV *v = poly.verts;
  auto cross = [&](const m3dV &a, const m3dV &b, const m3dV &c) {
    // (b - a) x (c - a) in the chosen plane
    return Cross2(Comp(b, i0) - Comp(a, i0), Comp(b, i1) - Comp(a, i1), Comp(c, i0) - Comp(a, i0),
                  Comp(c, i1) - Comp(a, i1));
  };
  bool ccw = cross(v[0], v[1], v[2]) >= -tol;
  for (int k = 0; k < n; ++k) {
    const m3dV &a = v[k], &b = v[(k + 1) % n];
    // (Pk - Q) x (Pk+1 - Q)
    float h = cross(q, a, b);
    if (ccw ? h < -tol : h > tol) return false;
  }
  return true;
}

bool m3dPointInPolygonXY(const m3dPOLYGON3D &poly, const m3dV &p, float tol) {
  return PointInPolygonPlane(poly, p, tol, 0, 1);
}

bool m3dPointInPolygonYZ(const m3dPOLYGON3D &poly, const m3dV &p, float tol) {
  return PointInPolygonPlane(poly, p, tol, 1, 2);
}

static int SideWithin(const m3dV2 &a, const m3dV2 &b, const m3dV2 &p, float dist) {
  if (m3dDistPointLine2D(p, a, b) <= dist) return 0;
  float c = Cross2(a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y);
  if (c > 0.0f) return -1;
  if (c < 0.0f) return 1;
  return 0;
}

bool m3dPointInPolygon2D(const m3dV2 *pts, int count, const m3dV2 &p, float dist) {
  if (count < 3) return false;
  if (count > m3dPOLYGON_MAX_VERTS) count = m3dPOLYGON_MAX_VERTS;
  int s = SideWithin(pts[0], pts[1], pts[2], dist);
  for (int k = 0; k < count; ++k) {
    int side = SideWithin(pts[k], pts[(k + 1) % count], p, dist);
    if (side == 1 && s != 1) return false;
    if (side == -1 && s == 1) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Outline queries in XZ
// ---------------------------------------------------------------------------

float m3dClosestPointOnOutlineXZ(const m3dPOLYGON3D &poly, const m3dV &q, m3dV *outPoint, float *outDistSq) {
  int n = m3dPolygonCount(poly.count);
  if (n <= 0) {
    if (outPoint) *outPoint = q;
    if (outDistSq) *outDistSq = 0.0f;
    return 0.0f;
  }
  const m3dV *v = poly.verts;
  float best = kUnlimited;
  m3dV bestPt = v[0];
  m3dDistSqPointSegmentXZ(q, v[n - 1], v[0], kUnlimited, &best, &bestPt);
  for (int k = 0; k + 1 < n; ++k) {
    const m3dV &a = v[k], &b = v[k + 1];
    float dx = b.x - a.x, dz = b.z - a.z;
    float lsq = dx * dx + dz * dz;
    float t = lsq < 1e-5f ? 0.0f : ((q.x - a.x) * dx + (q.z - a.z) * dz) / lsq;
    m3dV c;
    if (lsq < 1e-5f || !(t > 0.0f))
      c = a;
    else if (t > 1.0f)
      c = b;
    else
      c = V(a.x + t * dx, a.y, a.z + t * dz);
    float ex = q.x - c.x, ez = q.z - c.z;
    float sq = ex * ex + ez * ez;
    if (!(sq > best)) {  // a later edge wins a tie
      best = sq;
      bestPt = c;
    }
  }
  if (outPoint) *outPoint = bestPt;
  if (outDistSq) *outDistSq = best;
  return best;
}

float m3dClosestPointToPolygonXZ(const m3dV &p, const m3dPOLYGON3D &poly, m3dV *outPoint, float *outDist) {
  if (m3dPointInPolygonXZ(poly, p, 1e-6f)) {
    if (outPoint) *outPoint = p;
    if (outDist) *outDist = 0.0f;
    return 0.0f;
  }
  float d = std::sqrt(m3dClosestPointOnOutlineXZ(poly, p, outPoint));
  if (outDist) *outDist = d;
  return d;
}

bool m3dPolygonTouchesCircleXZ(const m3dPOLYGON3D &poly, const m3dV &c, float r) {
  int n = m3dPolygonCount(poly.count);
  const m3dV *v = poly.verts;
  float r2 = r * r;
  for (int k = 0; k < n; ++k) {
    float dx = v[k].x - c.x, dz = v[k].z - c.z;
    if (dx * dx + dz * dz < r2) return true;
  }
  for (int k = 0; k < n; ++k) {
    const m3dV &a = v[k], &b = v[(k + 1) % n];
    float dx = b.x - a.x, dz = b.z - a.z;
    float lsq = dx * dx + dz * dz;
    if (lsq <= 0.0f) continue;
    float t = ((c.x - a.x) * dx + (c.z - a.z) * dz) / lsq;
    if (t > 0.0f && t < 1.0f) {
      float ex = a.x + t * dx - c.x, ez = a.z + t * dz - c.z;
      if (ex * ex + ez * ez < r2) return true;
    }
  }
  return false;
}

bool m3dSegmentCrossesPolygon2D(const m3dPOLYGON2D &poly, const m3dV2 &a, const m3dV2 &b, m3dV2 *outPoint) {
  int n = m3dPolygonCount(poly.count);
  float abx = b.x - a.x, aby = b.y - a.y;
  for (int i = 0; i < n; ++i) {
    const m3dV2 &e0 = poly.verts[(i + n - 1) % n], &e1 = poly.verts[i];  // closing edge first
    float ex = e1.x - e0.x, ey = e1.y - e0.y;
    float den = Cross2(abx, aby, ex, ey);
    if (std::fabs(den) < 1e-6f) continue;
    float s = Cross2(e0.x - a.x, e0.y - a.y, ex, ey) / den;
    if (s < -1e-6f || s > 1.000001f) continue;
    m3dV2 hit{a.x + s * abx, a.y + s * aby};
    if (outPoint) *outPoint = hit;
    if (hit.x >= std::fmin(e0.x, e1.x) - 1e-4f && hit.x <= std::fmax(e0.x, e1.x) + 1e-4f &&
        hit.y >= std::fmin(e0.y, e1.y) - 1e-4f && hit.y <= std::fmax(e0.y, e1.y) + 1e-4f)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Point sets
// ---------------------------------------------------------------------------

int m3dPointsSideOfPlane(const m3dV *points, int count, const m3dV &n, const m3dV &o) {
  bool pos = false, neg = false;
  for (int i = 0; i < count; ++i) {
    float g = Dot(Sub(points[i], o), n);
    if (g > 0.0f)
      pos = true;
    else if (g < 0.0f || std::isnan(g))
      neg = true;
    if (pos && neg) return 0;
  }
  return pos ? 1 : -1;
}

namespace {
struct HullEntry {
  float dx, dy, angle, distSq;
};
}  // namespace

int m3dConvexHull2D(int count, const m3dV2 *p, m3dV2 *out) {
  if (count < 3) {
    for (int i = 0; i < count; ++i) out[i] = p[i];
    return count < 0 ? 0 : count;
  }
  int j = -1;
  for (int k = 2; k < count; ++k) {
    float c = (p[k].y - p[1].y) * (p[0].x - p[1].x) + (p[k].x - p[1].x) * (p[1].y - p[0].y);
    if (std::fabs(c) > 0.00005f) {
      j = k;
      break;
    }
  }
  if (j < 0) return -1;
  if (count > m3dHULL2D_MAX_POINTS) return 0;

  // Around an interior point (the centre of a non-degenerate triangle of the
  // input) every hull vertex has its own direction. The scratch lives on the
  // stack so that hulls may be built on several threads at once.
  float cx = (p[0].x + p[1].x + p[j].x) * 0.33333334f;
  float cy = (p[0].y + p[1].y + p[j].y) * 0.33333334f;
  HullEntry e[m3dHULL2D_MAX_POINTS];
  for (int i = 0; i < count; ++i) {
    float dx = p[i].x - cx, dy = p[i].y - cy;
    e[i] = HullEntry{dx, dy, std::atan2(dy, dx), dx * dx + dy * dy};
  }
  // Counter-clockwise angular order.
  std::sort(e, e + count, [](const HullEntry &a, const HullEntry &b) { return a.angle < b.angle; });

  // Collapse entries of the same direction, keeping the farthest.
  HullEntry kept[m3dHULL2D_MAX_POINTS];
  int nk = 0;
  for (int i = 0; i < count; ++i) {
    if (nk > 0 && std::fabs(e[i].angle - kept[nk - 1].angle) < 1e-6f) {
      if (e[i].distSq > kept[nk - 1].distSq) kept[nk - 1] = e[i];
      continue;
    }
    kept[nk++] = e[i];
  }
  if (nk > 1 && std::fabs(kept[0].angle + 6.2831853f - kept[nk - 1].angle) < 1e-6f) {
    if (kept[nk - 1].distSq > kept[0].distSq) kept[0] = kept[nk - 1];
    --nk;
  }

  // Start at the smallest dx; a tie within 1e-6 goes to the larger dy.
  int start = 0;
  for (int i = 1; i < nk; ++i) {
    if (kept[i].dx < kept[start].dx - 1e-6f ||
        (std::fabs(kept[i].dx - kept[start].dx) <= 1e-6f && kept[i].dy > kept[start].dy))
      start = i;
  }
  HullEntry ring[m3dHULL2D_MAX_POINTS];
  for (int i = 0; i < nk; ++i) ring[i] = kept[(start + i) % nk];

  // Remove every vertex that does not make a strictly convex (left) turn.
  // The start vertex is extreme in x, so it always stays a hull vertex.
  int n = nk;
  bool removed = true;
  while (removed && n > 3) {
    removed = false;
    for (int i = 0; i < n && n > 3;) {
      const HullEntry &q = ring[(i + n - 1) % n], &E = ring[i], &F = ring[(i + 1) % n];
      float c = Cross2(q.dx - E.dx, q.dy - E.dy, F.dx - E.dx, F.dy - E.dy);
      if (c < -1e-6f) {
        ++i;
        continue;
      }
      for (int k = i; k + 1 < n; ++k) ring[k] = ring[k + 1];
      --n;
      removed = true;
      if (i > 0) --i;
    }
  }
  for (int i = 0; i < n; ++i) out[i] = m3dV2{cx + ring[i].dx, cy + ring[i].dy};
  return n;
}

bool m3dPrincipalFrame(int count, const m3dV *pts, m3dV &outAxis2, m3dV &outAxis3, m3dV &outAxis1) {
  outAxis1 = V(1, 0, 0);
  outAxis2 = V(0, 1, 0);
  outAxis3 = V(0, 0, 1);
  if (count < 2) return false;
  int a = 0;
  float best = -1.0f;
  for (int i = 0; i < count; ++i) {
    float d = DistSq(pts[i], pts[0]);
    if (d > best) {
      best = d;
      a = i;
    }
  }
  int c = -1;
  best = -1.0f;
  for (int i = 0; i < count; ++i) {
    if (i == a) continue;
    float d = DistSq(pts[i], pts[a]);
    if (d > best) {
      best = d;
      c = i;
    }
  }
  m3dV axis1 = Sub(pts[c], pts[a]);
  if (LenSq(axis1) < 1e-12f) return false;
  Normalize(axis1);
  int far = -1;
  best = -1.0f;
  m3dV farFoot = pts[a];
  for (int i = 0; i < count; ++i) {
    m3dV foot;
    float d = m3dClosestPointOnLine(pts[i], pts[a], pts[c], &foot);
    if (d > best) {
      best = d;
      far = i;
      farFoot = foot;
    }
  }
  m3dV axis2 = Sub(pts[far], farFoot);
  bool ok = true;
  if (LenSq(axis2) < 1e-12f) {
    // All points on one line: any perpendicular completes the frame.
    axis2 = std::fabs(axis1.y) < 0.9f ? Cross(V(0, 1, 0), axis1) : Cross(V(1, 0, 0), axis1);
    ok = false;
  }
  Normalize(axis2);
  outAxis1 = axis1;
  outAxis2 = axis2;
  outAxis3 = Cross(axis1, axis2);
  return ok;
}
