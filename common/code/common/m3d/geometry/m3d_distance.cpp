// Distance and closest-point queries between points, lines, segments,
// triangles and polygon planes.
#include "common/m3d/geometry/m3d_distance.h"

#include <cmath>

#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_polygon.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// 2D
// ---------------------------------------------------------------------------

float m3dDistPointLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len >= 1e-6f) {
    dx /= len;
    dy /= len;
  }
  float wx = p.x - a.x, wy = p.y - a.y;
  float s = wx * dx + wy * dy;
  float rx = wx - dx * s, ry = wy - dy * s;
  return std::sqrt(rx * rx + ry * ry);
}

float m3dSignedDistPointLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return -Cross2(dx, dy, p.x - a.x, p.y - a.y) / std::sqrt(dx * dx + dy * dy);
}

float m3dDistSqPointSegment2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, m3dV2 *closest, float *param) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  m3dV2 c;
  if (!(t >= 0.0f)) {  // negative or not a number (a = b)
    t = 0.0f;
    c = a;
  } else if (t > 1.0f) {
    t = 1.0f;
    c = b;
  } else {
    c = m3dV2{a.x + t * dx, a.y + t * dy};
  }
  if (closest) *closest = c;
  if (param) *param = t;
  float ex = p.x - c.x, ey = p.y - c.y;
  return ex * ex + ey * ey;
}

float m3dDistPointSegment2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, m3dV2 *closest, float *param) {
  return std::sqrt(m3dDistSqPointSegment2D(p, a, b, closest, param));
}

// ---------------------------------------------------------------------------
// 3D lines and segments
// ---------------------------------------------------------------------------

float m3dDistPointLine(const m3dV &p, const m3dV &a, const m3dV &b) {
  m3dV d = Sub(b, a);
  return Len(Cross(Sub(p, a), d)) / Len(d);
}

float m3dClosestPointOnLine(const m3dV &p, const m3dV &a, const m3dV &b, m3dV *foot) {
  m3dV d = Sub(b, a);
  float sq = LenSq(d);
  if (sq >= 1e-12f) {
    float len = std::sqrt(sq);
    m3dV w = Sub(p, a);
    float dist = Len(Cross(w, d)) / len;
    if (foot) {
      m3dV u = Mul(d, 1.0f / len);
      *foot = MulAdd(a, u, Dot(w, u));
    }
    return dist;
  }
  if (foot) *foot = a;
  return Dist(p, a);
}

bool m3dPointSegmentWithin(const m3dV &p, const m3dV &a, const m3dV &b, float limit, float *dist, m3dV *closest,
                           float *param) {
  m3dV d = Sub(b, a);
  float sq = LenSq(d);
  m3dV c;
  float t, e;
  if (sq >= 1e-12f) {
    t = Dot(Sub(p, a), d) / sq;
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    c = MulAdd(a, d, t);
    e = Dist(c, p);
  } else {
    // A point-like segment: measured to b, reported as a.
    t = 0.0f;
    c = a;
    e = Dist(p, b);
  }
  if (!(e < limit)) return false;
  if (dist) *dist = e;
  if (closest) *closest = c;
  if (param) *param = t;
  return true;
}

float m3dDistPointSegment(const m3dV &p, const m3dV &a, const m3dV &b, m3dV *closest) {
  float dist = 0.0f;
  m3dV c;
  if (m3dPointSegmentWithin(p, a, b, kUnlimited, &dist, &c)) {
    if (closest) *closest = c;
    return dist;
  }
  // Beyond the unlimited distance the reach test gives up; answer the plain
  // distance to the clamped point so a caller never reads garbage.
  m3dV d = Sub(b, a);
  float sq = LenSq(d);
  float t = sq >= 1e-12f ? Dot(Sub(p, a), d) / sq : 0.0f;
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  c = MulAdd(a, d, t);
  if (closest) *closest = c;
  return Dist(p, c);
}

// ---------------------------------------------------------------------------
// XZ plane
// ---------------------------------------------------------------------------

bool m3dDistSqPointSegmentXZ(const m3dV &p, const m3dV &a, const m3dV &b, float limitSq, float *outDistSq,
                             m3dV *closest) {
  float dx = b.x - a.x, dz = b.z - a.z;
  float lsq = dx * dx + dz * dz;
  m3dV c;
  float t = lsq < 1e-5f ? 0.0f : ((p.x - a.x) * dx + (p.z - a.z) * dz) / lsq;
  if (lsq < 1e-5f || !(t >= 0.0f)) {
    c = a;
  } else if (t > 1.0f) {
    c = b;
  } else {
    c = V(a.x + t * dx, a.y, a.z + t * dz);
  }
  float ex = p.x - c.x, ez = p.z - c.z;
  float sq = ex * ex + ez * ez;
  if (sq > limitSq) return false;
  if (outDistSq) *outDistSq = sq;
  if (closest) *closest = c;
  return true;
}

bool m3dDistPointSegmentXZ(const m3dV &p, const m3dV &a, const m3dV &b, float limit, float *outDist,
                           m3dV *closest) {
  float sq = 0.0f;
  if (!m3dDistSqPointSegmentXZ(p, a, b, limit * limit, &sq, closest)) return false;
  if (outDist) *outDist = std::sqrt(sq);
  return true;
}

// ---------------------------------------------------------------------------
// Lines and segments against each other
// ---------------------------------------------------------------------------

namespace {

// Segment against segment when one of them is a point (pointIsP: the first):
// the point and its nearest point on the other segment.
bool PointAgainstSegment(const m3dV &point, const m3dV &s0, const m3dV &s1, bool pointIsP, float limit, float *dist,
                         m3dV *onP, m3dV *onQ) {
  float e;
  m3dV onSegment;
  if (!m3dPointSegmentWithin(point, s0, s1, limit, &e, &onSegment)) return false;
  if (dist) *dist = e;
  if (onP) *onP = pointIsP ? point : onSegment;
  if (onQ) *onQ = pointIsP ? onSegment : point;
  return true;
}

}  // namespace

float m3dDistLineLine(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1) {
  m3dV d1 = Sub(p1, p0), d2 = Sub(q1, q0);
  m3dV n = Cross(d1, d2);
  float nsq = LenSq(n);
  if (nsq >= 1e-4f) return std::fabs(Dot(Sub(p0, q0), n)) / std::sqrt(nsq);
  Normalize(d1);
  return Len(Cross(Sub(q0, p0), d1));
}

bool m3dClosestPointsSegmentSegment(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, float limit,
                                    float *dist, m3dV *onP, m3dV *onQ) {
  m3dV d1 = Sub(p1, p0), d2 = Sub(q1, q0), w = Sub(p0, q0);
  float a = LenSq(d1), c = LenSq(d2);
  if (a < 1e-12f) return PointAgainstSegment(p0, q0, q1, true, limit, dist, onP, onQ);
  if (c < 1e-12f) return PointAgainstSegment(q0, p0, p1, false, limit, dist, onP, onQ);
  float k = -2.0f * Dot(d1, d2);
  float B = 2.0f * Dot(w, d1);
  float C = -2.0f * Dot(w, d2);
  float ww = LenSq(w);
  auto f = [&](float s, float t) { return ww + B * s + C * t + a * s * s + k * s * t + c * t * t; };
  auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  float det = 4.0f * a * c - k * k;
  float s, t;
  if (std::fabs(det) >= 1e-6f) {
    s = (k * C - 2.0f * c * B) / det;
    t = (k * B - 2.0f * a * C) / det;
  } else {
    s = -B / (2.0f * a);
    t = 0.0f;
  }
  bool sOut = s < 0.0f || s > 1.0f;
  bool tOut = t < 0.0f || t > 1.0f;
  float sS = 0, tS = 0, sT = 0, tT = 0;
  if (sOut) {
    sS = s < 0.0f ? 0.0f : 1.0f;
    tS = clamp01(sS == 0.0f ? -C / (2.0f * c) : -(C + k) / (2.0f * c));
  }
  if (tOut) {
    tT = t < 0.0f ? 0.0f : 1.0f;
    sT = clamp01(tT == 0.0f ? -B / (2.0f * a) : -(B + k) / (2.0f * a));
  }
  if (sOut && tOut) {
    if (f(sS, tS) >= f(sT, tT)) {
      s = sT;
      t = tT;
    } else {
      s = sS;
      t = tS;
    }
  } else if (sOut) {
    s = sS;
    t = tS;
  } else if (tOut) {
    s = sT;
    t = tT;
  }
  m3dV cp = MulAdd(p0, d1, s), cq = MulAdd(q0, d2, t);
  float e = Dist(cp, cq);
  if (!(e < limit)) return false;
  if (dist) *dist = e;
  if (onP) *onP = cp;
  if (onQ) *onQ = cq;
  return true;
}

// ---------------------------------------------------------------------------
// Triangles
// ---------------------------------------------------------------------------

namespace {

// The corner regions past the edge s + t = 1 and one axis edge (u = 0), for
// (u, v) = (s, t) or, mirrored, (t, s): uOff and vOff are the linear terms
// of u and v, vSq the squared length of v's edge. The minimiser lies on the
// far edge, or failing that on v's axis edge.
void BeyondAxisEdge(float b, float uOff, float vSq, float vOff, float farSq, float &u, float &v) {
  float tmp0 = b + uOff, tmp1 = vSq + vOff;
  if (tmp1 > tmp0) {
    float numer = tmp1 - tmp0;
    u = numer >= farSq ? 1.0f : numer / farSq;
    v = 1.0f - u;
  } else {
    u = 0.0f;
    v = tmp1 <= 0.0f ? 1.0f : (vOff >= 0.0f ? 0.0f : -vOff / vSq);
  }
}

}  // namespace

bool m3dClosestPointOnTriangle(const m3dV &p, const m3dV &A, const m3dV &B, const m3dV &C, bool backSide,
                               float limitSq, float *distSq, m3dV *closest) {
  m3dV e0 = Sub(C, A), e1 = Sub(B, A), w = Sub(A, p);
  if (backSide && Dot(Cross(Sub(B, A), Sub(C, A)), w) > 1e-6f) return false;
  float a = Dot(e0, e0), b = Dot(e0, e1), c = Dot(e1, e1), d = Dot(e0, w), e = Dot(e1, w), f = Dot(w, w);
  float det = std::fabs(a * c - b * b);
  if (det < 1e-6f) return false;
  float s = b * e - c * d, t = b * d - a * e;
  // The seven regions of the point-triangle method: the interior, three edges
  // and three corners, each with its own minimiser of the quadratic.
  if (s + t <= det) {
    if (s < 0.0f) {
      if (t < 0.0f) {
        if (d < 0.0f) {
          t = 0.0f;
          s = -d >= a ? 1.0f : -d / a;
        } else {
          s = 0.0f;
          t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
        }
      } else {
        s = 0.0f;
        t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
      }
    } else if (t < 0.0f) {
      t = 0.0f;
      s = d >= 0.0f ? 0.0f : (-d >= a ? 1.0f : -d / a);
    } else {
      float inv = 1.0f / det;
      s *= inv;
      t *= inv;
    }
  } else {
    const float farSq = a - 2.0f * b + c;  // squared length of the edge s + t = 1
    if (s < 0.0f) {
      BeyondAxisEdge(b, d, c, e, farSq, s, t);
    } else if (t < 0.0f) {
      BeyondAxisEdge(b, e, a, d, farSq, t, s);
    } else {
      float numer = c + e - b - d;
      if (numer <= 0.0f) {
        s = 0.0f;
        t = 1.0f;
      } else {
        s = numer >= farSq ? 1.0f : numer / farSq;
        t = 1.0f - s;
      }
    }
  }
  float sq = std::fabs(a * s * s + 2.0f * b * s * t + c * t * t + 2.0f * d * s + 2.0f * e * t + f);
  if (distSq) *distSq = sq;
  if (sq > limitSq) return false;
  if (closest) *closest = Add(A, Add(Mul(e0, s), Mul(e1, t)));
  return true;
}

bool m3dDistPointTriangle(const m3dV &p, const m3dV &a, const m3dV &b, const m3dV &c, bool backSide, float limit,
                          float *dist, m3dV *closest) {
  float sq = 0.0f;
  if (!m3dClosestPointOnTriangle(p, a, b, c, backSide, limit * limit, &sq, closest)) return false;
  if (dist) *dist = std::sqrt(sq);
  return true;
}

// ---------------------------------------------------------------------------
// Polygon planes
// ---------------------------------------------------------------------------

float m3dSignedDistPointPolygonPlane(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV *normal) {
  m3dV n;
  if (normal)
    n = *normal;
  else
    m3dPolygon3DNormal(poly, n);
  return Dot(Sub(p, poly.verts[0]), n);
}

float m3dDistPointPolygonPlane(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV *normal) {
  return std::fabs(m3dSignedDistPointPolygonPlane(p, poly, normal));
}
