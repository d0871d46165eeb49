// Axis-aligned boxes: ray casts with face codes, swept spheres, segment end
// points and three-dimensional Cohen-Sutherland segment clipping.
#include <cmath>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

namespace {

// In-face axes per face: 0/2 test x,y; 1/3 test y,z; 4/5 test x,z.
const int kFaceAxes[6][2] = {{0, 1}, {1, 2}, {0, 1}, {1, 2}, {0, 2}, {0, 2}};

}  // namespace

int m3dBOX::RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit, float *dist, int *face) const {
  if (IsPointInside(o, 0.01f)) {
    if (hit) *hit = o;
    if (dist) *dist = 0.0f;
    if (face) *face = 0;
    return 2;
  }
  // Face normals are signed unit axes, so n.d and n.o reduce to one component.
  static const int kAxis[6] = {2, 0, 2, 0, 1, 1};
  static const float kSign[6] = {-1, 1, 1, -1, -1, 1};
  const float maxSq = maxLen * maxLen;
  const float dd = Dot(d, d);
  for (int k = 0; k < 6; ++k) {
    const int ax = kAxis[k];
    const float den = kSign[k] * d[ax];
    if (!(den <= -0.000001f)) continue;  // only faces turned towards the ray
    const float plane = kSign[k] > 0.0f ? fur[ax] : bll[ax];
    const float num = kSign[k] * (o[ax] - plane);
    // With den negative, s = num / den is positive exactly when num is
    // negative: the origin lies behind this face's plane. Test before dividing.
    if (num < 0.0f) continue;
    const float s = num / den;
    // A front face's plane beyond the length: the box cannot be reached.
    const float lenSq = s * s * dd;
    if (lenSq > maxSq) return 0;
    const m3dV h = Sub(o, Mul(d, s));
    const int a = kFaceAxes[k][0], b = kFaceAxes[k][1];
    const float e = 0.000001f;
    if (h[a] > bll[a] - e && h[a] < fur[a] + e && h[b] > bll[b] - e && h[b] < fur[b] + e) {
      if (hit) *hit = h;
      if (dist) *dist = std::sqrt(lenSq);
      if (face) *face = k;
      return 1;
    }
  }
  return 0;
}

int m3dBOX::SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact, float *dist,
                        int *face) const {
  m3dBOX grown = *this;
  grown.Expand(r);
  m3dV h;
  if (!grown.RayCast(o, d, len, &h, dist, face)) return 0;
  if (!contact) return 1;
  int bits = 0;
  for (int i = 0; i < 3; ++i)
    if (Comp(h, i) < Comp(bll, i) || Comp(h, i) > Comp(fur, i)) bits |= 1 << i;
  int count = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
  if (count == 0) {
    *contact = h;
    return 1;
  }
  if (count == 1) {
    *contact = ClosestPoint(h);
    return 1;
  }
  // Edge or corner region: the box edge (or corner) nearest the hit.
  m3dV A, B;
  for (int i = 0; i < 3; ++i) {
    CompRef(A, i) = Comp(h, i) > Comp(fur, i) ? Comp(fur, i) : Comp(bll, i);
    CompRef(B, i) = Comp(h, i) < Comp(bll, i) ? Comp(bll, i) : Comp(fur, i);
  }
  m3dV onSweep, onEdge;
  if (!m3dClosestPointsSegmentSegment(o, MulAdd(o, d, len), A, B, r, nullptr, &onSweep, &onEdge)) return 0;
  *contact = onEdge;
  return 1;
}

int m3dBOX::SegmentHits(const m3dV &a, const m3dV &b, m3dV &ea, m3dV &eb) const {
  ea = a;
  eb = b;
  bool aIn = IsPointInside(a, 0.01f), bIn = IsPointInside(b, 0.01f);
  if (aIn && bIn) return -1;
  m3dV ab = Sub(b, a);
  float len = Len(ab);
  auto dirOf = [](m3dV v) {
    if (LenSq(v) < 0.000000000001f) return V(0, 1, 0);
    return Mul(v, 1.0f / Len(v));
  };
  if (aIn) {
    if (len > 0.000001f && RayCast(b, dirOf(Neg(ab)), len, &eb)) return 0;
    eb = b;
    return -1;
  }
  if (bIn) {
    if (len > 0.000001f && RayCast(a, dirOf(ab), len, &ea)) return 0;
    ea = a;
    return -1;
  }
  if (len <= 0.000001f) return -1;
  if (!RayCast(a, dirOf(ab), len, &ea)) {
    ea = eb = V(0, 0, 0);
    return 1;
  }
  if (!RayCast(b, dirOf(Neg(ab)), len, &eb)) {
    ea = eb = V(0, 0, 0);
    return 1;
  }
  return 0;
}

int m3dBOX::ClipSegment(const m3dV &p0, const m3dV &p1, m3dV &q0, m3dV &q1) const {
  m3dV lo = Min(bll, fur), hi = Max(bll, fur);
  q0 = p0;
  q1 = p1;
  auto code = [&](const m3dV &p) {
    int c = 0;
    for (int i = 0; i < 3; ++i) {
      if (Comp(p, i) < Comp(lo, i)) c |= 1 << i;
      if (Comp(p, i) > Comp(hi, i)) c |= 8 << i;
    }
    return c;
  };
  // Moves p along p -> other onto the plane of the lowest set bit of c.
  auto move = [&](m3dV &p, const m3dV &other, int c) {
    int bit = 0;
    while (!(c & (1 << bit))) ++bit;
    int axis = bit % 3;
    float plane = bit < 3 ? Comp(lo, axis) : Comp(hi, axis);
    float t = (plane - Comp(p, axis)) / (Comp(other, axis) - Comp(p, axis));
    m3dV np = Add(p, Mul(Sub(other, p), t));
    CompRef(np, axis) = plane;
    p = np;
  };
  int c0 = code(q0), c1 = code(q1);
  for (int pass = 0; c0 || c1; ++pass) {
    if (pass >= 200) return 0;
    if (c0 & c1) return 0;
    if (c0) {
      move(q0, q1, c0);
      c0 = code(q0);
      if (c0 & c1) return 0;
    }
    if (c1) {
      move(q1, q0, c1);
      c1 = code(q1);
    }
  }
  return 1;
}
