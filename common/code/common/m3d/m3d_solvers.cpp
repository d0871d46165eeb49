// Small solvers and geometric helpers.
#include "common/m3d/m3d_solvers.h"

#include <cmath>

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/m3d_sincos.h"
#include "common/m3d/m3d_vec_helpers.h"

namespace {

// Solves the quadratic of the chord line substituted into circle 1, along
// the axis whose centre component is the larger.
bool SolveChord(float k, float c1, float c2, float r1, float &s, float &t) {
  // Line 2 c1 s + 2 c2 t = k, solved for s: s = E - t D.
  float D = c2 / c1, E = k / (2.0f * c1);
  float e = D * D + 1.0f, f = -2.0f * E * D, g = E * E - r1 * r1;
  if (std::fabs(e) >= 0.000001f) {
    float disc = f * f - 4.0f * e * g;
    if (disc < -0.00001f) return false;
    if (disc < 0.0f) disc = 0.0f;
    t = disc >= 0.00001f ? (std::sqrt(disc) - f) / (2.0f * e) : -f / (2.0f * e);
  } else if (std::fabs(f) >= 0.000001f) {
    t = -g / f;
  } else {
    return false;
  }
  s = E - t * D;
  return true;
}

}  // namespace

bool m3dCircleIntersect2D(float r1, float r2, float cx, float cy, float &outX, float &outY) {
  float k = r1 * r1 - r2 * r2 + cx * cx + cy * cy;
  float x, y;
  bool ok = std::fabs(cx) >= 0.0001f ? SolveChord(k, cx, cy, r1, x, y) : SolveChord(k, cy, cx, r1, y, x);
  if (ok) {
    outX = x;
    outY = y;
    return true;
  }
  float len = std::sqrt(cx * cx + cy * cy);
  outX = len > 0.0f ? r1 * cx / len : 0.0f;
  outY = len > 0.0f ? r1 * cy / len : 0.0f;
  return false;
}

bool m3dTwoBoneJoint(float len1, float len2, const m3dV &a, const m3dV &b, const m3dV &c, m3dV &out) {
  m3dV n = m3dCross(a - c, b - a);
  m3dNormalize(n);
  m3dNormalize(n);
  m3dV u = b - a;
  m3dNormalize(u);
  m3dV side = m3dCross(n, u);
  // The frame (n x u, n, u) at a is orthonormal: its inverse is a projection.
  m3dV rel = b - a;
  float x, y;
  bool ok = m3dCircleIntersect2D(len1, len2, m3dDot(rel, side), m3dDot(rel, u), x, y);
  out = a + side * x + u * y;
  return ok;
}

bool m3dTurnTowardXZ(const m3dV &from, const m3dV &to, float maxDeg, m3dV &out) {
  m3dV v = from, s = to;
  float lv = m3dLength(v), ls = m3dLength(s);
  m3dNormalize(v);
  m3dNormalize(s);
  float o = m3dSignedAngleXZDeg(v, s);
  if (std::fabs(o) < 0.1f) {
    out = to;
    return false;
  }
  float lo = maxDeg < 0.0f ? maxDeg : -maxDeg, hi = maxDeg < 0.0f ? -maxDeg : maxDeg;
  float applied = o < lo ? lo : (o > hi ? hi : o);
  float sn, cs;
  m3dSinCos(sn, cs, applied * 0.017453292f);
  m3dV r{v.x * cs + v.z * sn, v.y, v.z * cs - v.x * sn};
  float len = lv + (ls - lv) * std::fabs(applied) / std::fabs(o);
  out = r * len;
  return !(applied < o - 0.0001f);
}

bool m3dBisectRoot(m3dSCALAR_FN fn, void *user, float a, float b, float tol, float &outLo, float &outHi) {
  float fa = fn(a, user), fb = fn(b, user);
  if (fa == 0.0f) {
    outLo = outHi = a;
    return true;
  }
  if (fb == 0.0f) {
    outLo = outHi = b;
    return true;
  }
  bool pa = fa >= 0.0f;
  if (pa == (fb >= 0.0f)) return false;
  // Each halving cuts the width; the bound stops a tolerance below the
  // float spacing from spinning forever.
  for (int guard = 0; b - a > tol && guard < 200; ++guard) {
    float m = (a + b) * 0.5f;
    float fm = fn(m, user);
    if (fm == 0.0f) {
      outLo = outHi = m;
      return true;
    }
    if ((fm >= 0.0f) == pa)
      a = m;
    else
      b = m;
  }
  outLo = a;
  outHi = b;
  return true;
}

void m3dGoldenSectionMin(m3dSCALAR_FN fn, void *user, float a, float b, float tol, float &outLo, float &outHi) {
  float c1 = 0.618034f * a + 0.38196602f * b, c2 = 0.618034f * b + 0.38196602f * a;
  float f1 = fn(c1, user), f2 = fn(c2, user);
  for (int guard = 0; b - a > tol && guard < 400; ++guard) {
    if (f1 >= f2) {
      a = c1;
      c1 = c2;
      f1 = f2;
      c2 = 0.618034f * b + 0.38196602f * a;
      f2 = fn(c2, user);
    } else {
      b = c2;
      c2 = c1;
      f2 = f1;
      c1 = 0.618034f * a + 0.38196602f * b;
      f1 = fn(c1, user);
    }
  }
  outLo = a;
  outHi = b;
}

void m3dRingPoints(const m3dV &q, const m3dV &axis, float radius, int count, m3dV *out) {
  if (count <= 0) return;
  m3dV perp;
  axis.Perpendicular(perp);
  m3dNormalize(perp);
  out[0] = q + perp * radius;
  for (int i = 1; i < count; ++i)
    m3dRotatePointAroundAxisDeg(q, axis, 360.0f * static_cast<float>(i) / static_cast<float>(count), out[0], out[i]);
}

float m3dTriangleNormal(const m3dV t[3], m3dV &out) {
  out = m3dCross(t[1] - t[0], t[2] - t[1]);
  return m3dNormalize(out);
}

void m3dStreamWriteVecFloat(apSTREAM &s, const m3dV &v, float f) {
  s.Write(&v, sizeof(m3dV), 4);
  s.Write(&f, sizeof(float), 4);
}

void m3dStreamReadVecFloat(apSTREAM &s, m3dV &v, float &f) {
  s.Read(&v, sizeof(m3dV), 4);
  s.Read(&f, sizeof(float), 4);
}
