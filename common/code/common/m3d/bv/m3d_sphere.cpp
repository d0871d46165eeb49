// Sphere queries: rays, swept spheres, points, triangles and planes, and the
// bounding sphere of a point set.
#include "common/m3d/bv/m3d_sphere.h"

#include <cmath>

#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

int m3dRaySphereParam(const m3dSPHERE &s, const m3dV &o, const m3dV &d, float &t) {
  m3dV w = Sub(o, s.center);
  float b = Dot(d, d), f = Dot(w, d);
  float disc = f * f - (Dot(w, w) - s.radius * s.radius) * b;
  if (disc < 0.0f || b <= 0.0f) return 0;
  float root = std::sqrt(disc);
  float t1 = (root - f) / b, t0 = (-f - root) / b;
  if (t1 < 0.0f) return 0;
  t = (t0 > 0.0f && t0 < t1) ? t0 : t1;  // from inside the exit is reported
  return 1;
}

int m3dSPHERE::RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit, float *dist) const {
  if (DistSq(o, center) < radius * radius) {
    if (hit) *hit = o;
    if (dist) *dist = 0.0f;
    return 2;
  }
  float t = 0.0f;
  // A ray that misses has no contact; taking t = 0 would report the origin
  // itself as a hit at distance 0.
  if (!m3dRaySphereParam(*this, o, d, t)) return 0;
  m3dV h = MulAdd(o, d, t);
  float e = Dist(h, o);
  if (e > maxLen) return 0;
  if (hit) *hit = h;
  if (dist) *dist = e;
  return 1;
}

bool m3dSPHERE::SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact, float *dist) const {
  m3dSPHERE grown{center, radius + r + 1e-6f};
  m3dV h;
  float e = 0.0f;
  if (!grown.RayCast(o, d, len, &h, &e)) return false;
  float fromCentre = Dist(center, h);
  if (contact) *contact = radius < fromCentre ? Add(center, Mul(Sub(h, center), radius / fromCentre)) : h;
  if (dist) *dist = std::fmin(e, len);
  return true;
}

int m3dSPHERE::PointQuery(const m3dV &p, float limit, m3dV *surface, float *dist) const {
  float s = DistSq(p, center);
  float reach = radius + limit;
  if (s > reach * reach) return 0;
  float e = std::sqrt(s);
  if (dist) *dist = std::fabs(e - radius);
  if (surface) *surface = e < 1e-6f ? center : Add(center, Mul(Sub(p, center), radius / e));
  return s <= radius * radius ? 2 : 1;
}

int m3dSPHERE::TriangleQuery(const m3dV &a, const m3dV &b, const m3dV &c, m3dV *point, float *dist) const {
  float sq = 0.0f;
  m3dV q;
  if (!m3dClosestPointOnTriangle(center, a, b, c, false, radius * radius, &sq, &q)) return 0;
  float half = std::sqrt(std::fmax(radius * radius - sq, 0.0f));
  float e = Dist(q, a);
  float f = e > half ? e - half : e + half;
  if (point) {
    // Along the line from A through Q to where it meets the sphere; when Q is
    // A itself that line has no direction and Q is the answer.
    *point = e < 1e-6f ? q : Add(a, Mul(Sub(q, a), f / e));
  }
  if (dist) *dist = f;
  return e > half ? 1 : 2;
}

int m3dSPHERE::ClassifyPlane(const m3dV &planePoint, const m3dV &n) const {
  float s = Dot(Sub(center, planePoint), n);
  if (std::fabs(s) > radius) return s >= 0.0f ? -1 : 1;
  return 0;
}

bool m3dSPHERE::NearlyEqual(const m3dSPHERE &o) const {
  if (!(std::fabs(center.x - o.center.x) < 0.00001f) || !(std::fabs(center.y - o.center.y) < 0.00001f) ||
      !(std::fabs(center.z - o.center.z) < 0.00001f))
    return false;
  return !(std::fabs(radius - o.radius) > 0.00001f);
}

void m3dFarthestPair(const m3dV *points, int count, int &i, int &j) {
  i = j = 0;
  float best = -1.0f;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b) {
      float d = DistSq(points[a], points[b]);
      if (d > best) {
        best = d;
        i = a;
        j = b;
      }
    }
}

void m3dSphereFromPoints(m3dSPHERE &out, const m3dV *points, int count) {
  if (count <= 0) {
    out = m3dSPHERE{V(0, 0, 0), 0.0f};
    return;
  }
  int i, j;
  m3dFarthestPair(points, count, i, j);
  m3dV c = Mul(Add(points[i], points[j]), 0.5f);
  float r = 0.0f;
  for (int k = 0; k < count; ++k) r = std::fmax(r, Dist(points[k], c));
  out = m3dSPHERE{c, r + 0.0001f};
}
