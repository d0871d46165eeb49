// Free vector helpers: signed angles, turning by a range, arrays, bases,
// perpendiculars, reflections, spherical angles, nearest points.
#include "common/m3d/m3d_vec_helpers.h"

#include <algorithm>
#include <cmath>

#include "common/m3d/m3d_quat.h"

namespace {

float ClampCos(float c) { return c <= -1.0f ? -1.0f : std::min(c, 1.0f); }

// Shared body of the plane-signed angles: cosine of two 2D vectors, angle in
// [0, 180], negated when the sign term is negative.
float PlaneSignedAngle(float ax, float ay, float bx, float by, float sign, bool degenerate) {
  float c = 1.0f;
  if (!degenerate) c = ClampCos((ax * bx + ay * by) / std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by)));
  float deg = std::clamp(std::acos(c) * M3D_RAD2DEG, 0.0f, 180.0f);
  return sign < 0.0f ? -deg : deg;
}

float ProductSq2D(float ax, float ay, float bx, float by) { return (ax * ax + ay * ay) * (bx * bx + by * by); }

m3dV ProjectOnPlane(const m3dV &v, const m3dV &n) { return v - n * m3dDot(n, v); }

}  // namespace

// ---------------------------------------------------------------------------
// Signed angles
// ---------------------------------------------------------------------------
float m3dSignedAngleDeg(const m3dV &n, const m3dV &a, const m3dV &b) {
  const float deg = m3dV::AngleDeg(a, b);
  return m3dDot(n, m3dCross(a, b)) < 0.0f ? -deg : deg;
}

float m3dSignedAngleXZDeg(const m3dV &a, const m3dV &b) {
  const bool degenerate = std::fabs(ProductSq2D(a.x, a.z, b.x, b.z)) < 1e-6f;
  return PlaneSignedAngle(a.x, a.z, b.x, b.z, a.z * b.x - a.x * b.z, degenerate);
}

float m3dCosAngleXZ(const m3dV &a, const m3dV &b) {
  const float p = ProductSq2D(a.x, a.z, b.x, b.z);
  if (std::fabs(p) < 1e-6f) return 1.0f;
  return ClampCos((a.x * b.x + a.z * b.z) / std::sqrt(p));
}

float m3dSignedAngleXYDeg(const m3dV &a, const m3dV &b) {
  const bool degenerate = std::sqrt(ProductSq2D(a.x, a.y, b.x, b.y)) < 1e-6f;
  return PlaneSignedAngle(a.x, a.y, b.x, b.y, a.x * b.y - a.y * b.x, degenerate);
}

float m3dSignedAngleYZDeg(const m3dV &a, const m3dV &b) {
  const bool degenerate = std::sqrt(ProductSq2D(a.y, a.z, b.y, b.z)) < 1e-6f;
  return PlaneSignedAngle(a.y, a.z, b.y, b.z, a.y * b.z - a.z * b.y, degenerate);
}

float m3dSignedAngle2DDeg(const m3dV2 &a, const m3dV2 &b) {
  return m3dSignedAngleXZDeg({a.x, 0.0f, a.y}, {b.x, 0.0f, b.y});
}

float m3dSignedAngleInPlaneDeg(const m3dV &a, const m3dV &b, const m3dV &n) {
  const m3dV pa = ProjectOnPlane(a, n), pb = ProjectOnPlane(b, n);
  const float deg = std::acos(m3dV::CosAngle(pa, pb)) * M3D_RAD2DEG;
  return m3dDot(n, m3dCross(pa, pb)) < 0.0f ? -deg : deg;
}

bool m3dSignedAngleAroundAxisDeg(const m3dV &a, const m3dV &b, const m3dV &n, float &out) {
  if (!(std::fabs(1.0f - m3dLength(n)) < 2e-6f)) return false;
  if (m3dLengthSq(ProjectOnPlane(a, n)) < 1e-4f || m3dLengthSq(ProjectOnPlane(b, n)) < 1e-4f) return false;
  out = m3dSignedAngleInPlaneDeg(a, b, n);
  return true;
}

float m3dAngleAroundLineDeg(const m3dV &p, const m3dV &d, const m3dV &q, const m3dV &r) {
  const m3dV pq = q - p;
  m3dV u = pq - d * m3dDot(pq, d);
  m3dNormalize(u);
  const m3dV pr = r - p;
  return std::atan2(m3dDot(m3dCross(d, u), pr), m3dDot(u, pr)) * M3D_RAD2DEG;
}

void m3dRotateTowardsByRange(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out) {
  const float theta = m3dV::AngleDeg(a, b);
  // The turning angle runs from 0 at ra to theta at rb, clamped at both ends.
  const bool aAtMin = ra <= rb;
  const float lo = aAtMin ? ra : rb, hi = aAtMin ? rb : ra;
  const float v0 = aAtMin ? 0.0f : theta, v1 = aAtMin ? theta : 0.0f;
  float phi;
  if (hi - lo < 1e-6f || !(t > lo))
    phi = v0;
  else if (t >= hi)
    phi = v1;
  else
    phi = v0 + (t - lo) * (v1 - v0) / (hi - lo);
  m3dQUAT q;
  m3dQUAT::FromArcLimited(q, a, b, phi);
  m3dQUAT::RotateVec(q, a, out);
}

// ---------------------------------------------------------------------------
// Limits and arrays
// ---------------------------------------------------------------------------
void m3dClampLength(m3dV &out, const m3dV &v, float limit) {
  out = v;
  out.ClampLength(limit);
}

void m3dClampComponents(m3dV &out, const m3dV &v, float limit) {
  out = v;
  out.ClampComponents(limit);
}

void m3dNormalizeArray(int32_t count, m3dV *array) {
  for (int32_t i = 0; i < count; ++i) m3dNormalize(array[i]);
}

void m3dNormalizeArraySafe(int32_t count, m3dV *array) {
  for (int32_t i = 0; i < count; ++i) m3dVecNormalizeSafe(array[i]);
}

// ---------------------------------------------------------------------------
// Bases
// ---------------------------------------------------------------------------
void m3dDecompose2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, float &s, float &t) {
  const float det = a.x * b.y - a.y * b.x;
  s = (c.x * b.y - c.y * b.x) / det;
  t = (a.x * c.y - a.y * c.x) / det;
}

bool m3dDecomposeXZ(const m3dV &a, const m3dV &b, const m3dV &c, float &s, float &t) {
  if (std::fabs(a.x * b.z - a.z * b.x) < 1e-5f) return false;
  m3dDecompose2D({a.x, a.z}, {b.x, b.z}, {c.x, c.z}, s, t);
  return true;
}

void m3dDecompose(const m3dV &a, const m3dV &b, const m3dV &c, float &s, float &t) {
  const float cxz = a.x * b.z - a.z * b.x;
  const float cxy = a.x * b.y - a.y * b.x;
  const float cyz = a.z * b.y - a.y * b.z;
  const float axz = std::fabs(cxz), axy = std::fabs(cxy), ayz = std::fabs(cyz);
  if (axz >= 1e-7f || axy >= 1e-7f || ayz >= 1e-7f) {
    // Solve in the plane where a and b are best separated.
    if (axz > axy && axz > ayz)
      m3dDecompose2D({a.x, a.z}, {b.x, b.z}, {c.x, c.z}, s, t);
    else if (axz > axy)
      m3dDecompose2D({a.y, a.z}, {b.y, b.z}, {c.y, c.z}, s, t);
    else if (axy > ayz)
      m3dDecompose2D({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, s, t);
    else
      m3dDecompose2D({a.y, a.z}, {b.y, b.z}, {c.y, c.z}, s, t);
    return;
  }
  // a and b parallel (or zero): project c onto whichever is usable, so that
  // s a (or t b) is the projection of c and not a multiple of it.
  const float la = m3dLength(a), lb = m3dLength(b);
  if (la > 1e-7f) {
    s = m3dDot(a, c) / (la * la);
    t = 0.0f;
  } else if (lb > 1e-7f) {
    t = m3dDot(b, c) / (lb * lb);
    s = 0.0f;
  } else {
    s = t = 0.0f;
  }
}

void m3dPerpendicular2D(const m3dV2 &v, m3dV2 &out) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len >= 1e-6f)
    out = {-v.y / len, v.x / len};
  else
    out = {0.0f, 0.0f};
}

// ---------------------------------------------------------------------------
// Reflections, spherical angles, nearest point
// ---------------------------------------------------------------------------
void m3dReflectPoint(const m3dV &o, const m3dV &n, const m3dV &p, m3dV &out) {
  const m3dV d = p - o;
  out = o + d - n * (2.0f * m3dDot(d, n));
}

void m3dReflectVector(const m3dV &n, const m3dV &v, m3dV &out) { out = v - n * (2.0f * m3dDot(n, v)); }

void m3dDirToSpherical(const m3dV &v, float &polar, float &azimuth) {
  // A unit vector's y can round a hair past 1; acos of that would be NaN.
  const float theta = std::acos(std::clamp(v.y, -1.0f, 1.0f));
  const float q = v.x / std::sin(theta);
  float phi;
  if (q < -0.9999f || std::isnan(q))
    phi = M3D_PI;
  else if (q > 0.9999f)
    phi = 0.0f;
  else {
    phi = std::acos(q);
    if (v.z < 0.0f) phi = M3D_2PI - phi;
  }
  polar = theta;
  azimuth = phi;
}

void m3dSphericalToDir(float radius, float polar, float azimuth, m3dV &out) {
  const float x = std::sin(polar) * std::cos(azimuth);
  const float y = std::cos(polar);
  const float rad = 1.0f - x * x - y * y;
  float z = rad >= 1e-6f ? std::sqrt(rad) : 0.0f;
  if (azimuth > M3D_PI) z = -z;
  out = {x * radius, y * radius, z * radius};
}

int32_t m3dFindNearestPoint(int32_t count, const m3dV *array, const m3dV &p) {
  float best = M3D_UNLIMITED;
  int32_t index = -1;
  for (int32_t i = 0; i < count; ++i) {
    const float d = m3dDist(array[i], p);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

// ---------------------------------------------------------------------------
// Turning a point about an axis through a centre
// ---------------------------------------------------------------------------
namespace {
constexpr int kSinSteps = 32768;

const float *SinTable() {
  static const float *table = [] {
    static float t[kSinSteps];
    for (int i = 0; i < kSinSteps; ++i) t[i] = static_cast<float>(std::sin(i * (6.283185307179586 / kSinSteps)));
    return t;
  }();
  return table;
}
}  // namespace

void m3dRotatePointAroundAxisDeg(const m3dV &centre, const m3dV &axis, float deg, const m3dV &p, m3dV &out) {
  const float f = deg * 91.022224f;
  const int32_t step = (f > -2147483648.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : 0;
  const float *t = SinTable();
  const float s = t[step & (kSinSteps - 1)];
  const float c = t[(step + kSinSteps / 4) & (kSinSteps - 1)];
  const m3dV d = p - centre;
  const m3dV along = axis * m3dDot(axis, d);
  const m3dV perp = d - along;
  out = centre + along + perp * c + m3dCross(axis, perp) * s;
}

m3dPITCH_YAW m3dPitchYawBetweenDeg(const m3dV &a, const m3dV &b) {
  float yaw = 0.0f;
  m3dV turned = a;
  if (a.x * a.x + a.z * a.z > M3D_EPS_SQ && b.x * b.x + b.z * b.z > M3D_EPS_SQ) {
    yaw = m3dSignedAngleXZDeg(a, b);
    m3dRotatePointAroundAxisDeg({0, 0, 0}, {0, 1, 0}, yaw, a, turned);
    m3dNormalize(turned);
  }
  const float dy = b.y - turned.y;
  const float sign = dy > 0.0f ? 1.0f : (dy < 0.0f ? -1.0f : 0.0f);
  return {m3dV::AngleDeg(turned, b) * sign, yaw};
}

float m3dProjectPointOnPlane(const m3dV &v, const m3dV &n, const m3dV &p, m3dV &out) {
  const float s = m3dDot(p - v, n);
  out = p - n * s;
  return s;
}

float m3dLerpByRangeScalar(float va, float vb, float a, float b, float t) {
  if (std::fabs(b - a) < 1e-6f) return (va + vb) * 0.5f;
  const bool aAtMin = a <= b;
  const float lo = aAtMin ? a : b, hi = aAtMin ? b : a;
  const float v0 = aAtMin ? va : vb, v1 = aAtMin ? vb : va;
  return v0 + (t - lo) * (v1 - v0) / (hi - lo);
}

int32_t m3dComparePoints(const m3dV &a, const m3dV &b) {
  if (a.x < b.x) return -1;
  if (a.x > b.x) return 1;
  if (a.y < b.y) return -1;
  if (a.y > b.y) return 1;
  if (a.z > b.z) return 1;
  if (a.z == b.z) return 0;
  return -1;
}
