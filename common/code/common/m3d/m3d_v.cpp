// Member routines of m3dV and m3dV2: validity, angles, range mapping, motion,
// limits and perpendiculars.
#include "common/m3d/m3d_v.h"

#include <algorithm>
#include <cstring>

#include "common/m3d/m3d_sincos.h"

namespace {

bool IsFiniteBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x7F800000u) != 0x7F800000u;
}

// Cosine rule of the library: one square root of the product of the squared
// lengths; degenerate pairs count as aligned; clamped for acos.
float ClampCos(float c) { return c <= -1.0f ? -1.0f : std::min(c, 1.0f); }

}  // namespace

bool m3dV::IsValid() const {
  for (int i = 0; i < 3; ++i) {
    float c = (*this)[i];
    if (!IsFiniteBits(c) || std::fabs(c) > 4000000.0f) return false;
  }
  return true;
}

bool m3dV2::IsValid() const { return IsFiniteBits(x) && IsFiniteBits(y); }

bool m3dNormalize2D(m3dV2 &v) {
  float m = std::max(std::fabs(v.x), std::fabs(v.y));
  if (m == 0.0f) return false;
  v.x /= m;
  v.y /= m;
  float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len >= 1e-6f) {
    v.x /= len;
    v.y /= len;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Angles
// ---------------------------------------------------------------------------
float m3dV::CosAngleUnit(const m3dV &a, const m3dV &b) { return ClampCos(m3dDot(a, b)); }

float m3dV::AngleDegUnit(const m3dV &a, const m3dV &b) { return std::acos(CosAngleUnit(a, b)) * M3D_RAD2DEG; }

float m3dV::CosAngle(const m3dV &a, const m3dV &b) {
  float s = std::sqrt(m3dLengthSq(a) * m3dLengthSq(b));
  if (s < 1e-6f) return 1.0f;
  return ClampCos(m3dDot(a, b) / s);
}

float m3dV::AngleDeg(const m3dV &a, const m3dV &b) { return std::acos(CosAngle(a, b)) * M3D_RAD2DEG; }

// ---------------------------------------------------------------------------
// Range mapping and motion
// ---------------------------------------------------------------------------
void m3dV::LerpByRange(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out) {
  const bool aAtMin = ra <= rb;
  const float lo = aAtMin ? ra : rb, hi = aAtMin ? rb : ra;
  const m3dV &e0 = aAtMin ? a : b;
  const m3dV &e1 = aAtMin ? b : a;
  if (hi - lo < 1e-6f) {
    out = e0;
    return;
  }
  const float f = (t - lo) / (hi - lo);
  out = e0 + (e1 - e0) * f;
}

void m3dV::LerpByRangeClamped(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out) {
  const bool aAtMin = ra <= rb;
  const float lo = aAtMin ? ra : rb, hi = aAtMin ? rb : ra;
  const m3dV &e0 = aAtMin ? a : b;
  const m3dV &e1 = aAtMin ? b : a;
  if (!(t > lo)) {  // at or below the range, or not a number
    out = e0;
  } else if (t >= hi) {
    out = e1;
  } else if (hi - lo < 1e-6f) {
    out = (e0 + e1) * 0.5f;
  } else {
    out = e0 + (e1 - e0) * ((t - lo) / (hi - lo));
  }
}

bool m3dV::MoveTowards(const m3dV &from, const m3dV &to, float step, m3dV &out) {
  const m3dV d = to - from;
  const float len = m3dLength(d);
  if (len < 1e-4f) {
    out = from;
    return true;
  }
  const float s = std::clamp(step, 0.0f, len);
  out = from + d * (s / len);
  return s >= len - 1e-4f;
}

bool m3dV::MoveTowardsInto(const m3dV &from, m3dV &to, float step) {
  m3dV r;
  bool arrived = MoveTowards(from, to, step, r);
  to = r;
  return arrived;
}

bool m3dV::RotateTowards(const m3dV &current, const m3dV &target, float maxDeg, m3dV &out) {
  m3dV c = current, t = target;
  m3dNormalize(c);
  m3dNormalize(t);
  const float theta = std::acos(CosAngle(c, t)) * M3D_RAD2DEG;
  if (theta < 0.1f) {
    out = t;
    return true;
  }
  const float w = std::clamp(maxDeg, 0.0f, theta);
  m3dV axis = m3dCross(c, t);
  if (m3dLength(axis) < 1e-4f) {
    // Parallel or opposite: any axis perpendicular to c will do.
    m3dV ref = std::fabs(c.y) > 0.5f ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
    axis = ref - c * m3dDot(ref, c);
  }
  m3dNormalize(axis);
  float s, co;
  m3dSinCos(s, co, w * M3D_DEG2RAD);
  out = c * co + m3dCross(axis, c) * s;
  return w >= theta - 1e-4f;
}

// ---------------------------------------------------------------------------
// Limits and perpendiculars
// ---------------------------------------------------------------------------
void m3dV::ClampLength(float limit) {
  if (limit < m3dLength(*this)) {
    m3dNormalize(*this);
    *this *= limit;
  }
}

void m3dV::ClampComponents(float limit) {
  const float lo = std::min(limit, -limit), hi = std::max(limit, -limit);
  x = std::clamp(x, lo, hi);
  y = std::clamp(y, lo, hi);
  z = std::clamp(z, lo, hi);
}

void m3dV::Perpendicular(m3dV &out) const {
  if (m3dLengthSq(*this) < M3D_EPS_SQ) {
    out = {0.0f, 0.0f, 0.0f};
    return;
  }
  const m3dV n = m3dNormalized(*this);
  if (std::fabs(n.x) < 0.8f)
    out = {0.0f, -n.z, n.y};
  else
    out = {-n.y, n.x, 0.0f};
}

void m3dV::UnitPerpendicular(m3dV &out) const {
  const m3dV r = (std::fabs(x) >= 1e-6f || std::fabs(z) >= 1e-6f) ? m3dV{0.0f, 1.0f, 0.0f} : m3dV{1.0f, 0.0f, 0.0f};
  out = r - *this * m3dDot(*this, r);
  m3dNormalize(out);
}
