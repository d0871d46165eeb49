// Capsule queries (points, rays, swept spheres, triangles), measures and frame.
#include "common/m3d/bv/m3d_capsule.h"

#include <cmath>

#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_intersect.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/bv/m3d_sphere.h"

using namespace m3dg;

bool m3dCAPSULE::IsPointInside(const m3dV &p) const {
  float d = 0.0f;
  if (!m3dPointSegmentWithin(p, p0, p1, kUnlimited, &d)) return false;
  return d < radius + 0.000001f;
}

int m3dCAPSULE::PointQuery(const m3dV &p, float limit, m3dV *surface, float *dist) const {
  m3dV axis = Sub(p1, p0);
  float sq = LenSq(axis);
  m3dV onAxis;
  float r;
  if (sq < 0.000000000001f) {
    onAxis = p0;
    r = Dist(p, p1);
  } else {
    float t = Dot(Sub(p, p0), axis) / sq;
    t = !(t > 0.0f) ? 0.0f : (t >= 1.0f ? 1.0f : t);
    onAxis = MulAdd(p0, axis, t);
    r = Dist(p, onAxis);
  }
  if (radius + limit <= r) return 0;
  if (dist) *dist = std::fabs(r - radius);
  if (surface) *surface = r < 1e-6f ? onAxis : Add(onAxis, Mul(Sub(p, onAxis), radius / r));
  return r > radius ? 1 : 2;
}

int m3dCAPSULE::RayCast(const m3dV &o, const m3dV &d, float len, m3dV *contact, float *dist) const {
  m3dV e = MulAdd(o, d, len);
  m3dV onRay, x;
  if (!m3dClosestPointsSegmentSegment(o, e, p0, p1, radius + 0.000001f, nullptr, &onRay, &x)) return 0;
  if (std::fabs(len) >= 0.000001f) {
    m3dV f;
    float g = m3dClosestPointOnLine(x, o, e, &f);
    float l = Dist(f, o);
    float h = std::sqrt(std::fmax(radius * radius - g * g, 0.0f));
    if (l > h + 0.000001f) {
      if (contact) *contact = Sub(f, Mul(d, h));
      if (dist) *dist = l - h;
      return 1;
    }
  }
  if (contact) *contact = o;
  if (dist) *dist = 0.0f;
  return 2;
}

bool m3dCAPSULE::SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact, float *dist) const {
  m3dV e = MulAdd(o, d, len);
  m3dV s, x;
  float segDist = 0.0f;
  if (!m3dClosestPointsSegmentSegment(o, e, p0, p1, r + radius + 0.000001f, &segDist, &s, &x)) return false;
  if (segDist >= radius) {
    // The sphere's centre passes outside the body: touch its surface.
    float sx = Dist(s, x);
    if (contact) *contact = sx < 1e-6f ? x : Add(x, Mul(Sub(s, x), radius / sx));
    if (dist) *dist = std::fmin(Dist(s, o), len);
    return true;
  }
  if (std::fabs(len) >= 0.000001f) {
    m3dV f;
    float g = m3dClosestPointOnLine(x, o, e, &f);
    float l = Dist(f, o);
    float h = std::sqrt(std::fmax(radius * radius - g * g, 0.0f));
    if (l > h) {
      if (dist) *dist = std::fmin(l - h, len);
      if (contact) *contact = Sub(f, Mul(d, h));
      return true;
    }
  }
  if (contact) *contact = o;
  if (dist) *dist = 0.0f;
  return true;
}

int m3dCapsuleTriangleQuery(const m3dCAPSULE &cap, const m3dV &a, const m3dV &b, const m3dV &c, m3dV *point,
                            float *dist) {
  m3dV n = Cross(Sub(b, a), Sub(c, a));
  if (LenSq(n) < 0.000000000001f) return 0;
  Normalize(n);
  m3dPOLYGON3D tri;
  tri.count = 3;
  tri.verts[0] = a;
  tri.verts[1] = b;
  tri.verts[2] = c;
  m3dV onSeg, q;
  float s;
  int edge;
  if (!m3dSegmentPolygonClosest(cap.p0, cap.p1, tri, n, onSeg, q, s, edge, cap.radius)) return 0;
  float v = Dist(q, a);
  float o = std::sqrt(std::fmax(cap.radius * cap.radius - s * s, 0.0f));
  float w = v > o ? v - o : v + o;
  if (point) *point = v < 1e-6f ? q : Add(a, Mul(Sub(q, a), w / v));
  if (dist) *dist = w;
  return v > o ? 1 : 2;
}

m3dV m3dCAPSULE::GetCenter() const { return Mul(Add(p0, p1), 0.5f); }

float m3dCAPSULE::GetLength() const { return Dist(p1, p0) + 2.0f * radius; }

void m3dCAPSULE::GetBoundingSphere(m3dSPHERE &out) const {
  out.center = GetCenter();
  out.radius = GetLength() * 0.5f;
}

void m3dCAPSULE::GetBoxSize(m3dV &out) const { out = V(2.0f * radius, 2.0f * radius, GetLength()); }

void m3dCAPSULE::GetMatrix(m3dMATRIX &out) const {
  out.SetIdentity();
  m3dV z = Sub(p1, p0);
  if (LenSq(z) >= 0.000000000001f) {
    Normalize(z);
    m3dV x = V(z.z, 0.0f, -z.x);
    if (LenSq(x) >= 0.000000000001f) {
      Normalize(x);
    } else {
      x = V(z.y, -z.x, 0.0f);
      if (LenSq(x) >= 0.000000000001f)
        Normalize(x);
      else
        x = V(0, 1, 0);
    }
    out.SetRow(0, x);
    out.SetRow(1, Cross(z, x));
    out.SetRow(2, z);
  }
  out.SetRow(3, GetCenter());
}
