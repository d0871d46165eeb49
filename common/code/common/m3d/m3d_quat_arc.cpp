// Rotation arcs between directions, bounded turning steps, turning one
// rotation towards another, and arcs about a pivot point.
#include <algorithm>
#include <cmath>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_vec_helpers.h"

namespace {

// Clamp to the range spanned by 0 and limit.
float ClampToward(float v, float limit) { return limit < 0.0f ? std::clamp(v, limit, 0.0f) : std::clamp(v, 0.0f, limit); }

m3dQUAT AboutAxisDeg(float deg, const m3dV &axis) {
  const float h = deg * M3D_DEG2HALFRAD;
  const float s = std::sin(h);
  return {std::cos(h), s * axis.x, s * axis.y, s * axis.z};
}

// Unit arc axis and angle in degrees between two directions; false when
// either direction or the arc itself is degenerate.
bool Arc(const m3dV &a, const m3dV &b, m3dV &axis, float &deg) {
  m3dV na = a, nb = b;
  if (!m3dVecNormalizeSafe(na) || !m3dVecNormalizeSafe(nb)) return false;
  const m3dV n = m3dCross(na, nb);
  const float nsq = m3dLengthSq(n);
  if (nsq < M3D_EPS_SQ) return false;
  axis = n * (1.0f / std::sqrt(nsq));
  deg = std::acos(std::clamp(m3dDot(na, nb), -1.0f, 1.0f)) * M3D_RAD2DEG;
  return true;
}

void SetPivotRow(m3dMATRIX &m, const m3dV &p) { m.SetRow(3, p - m.TransformDir(p)); }

}  // namespace

void m3dQUAT::FromArc(m3dQUAT &out, const m3dV &a, const m3dV &b) {
  m3dV na = a, nb = b;
  out.SetIdentity();
  if (!m3dVecNormalizeSafe(na) || !m3dVecNormalizeSafe(nb)) return;
  const m3dV n = m3dCross(na, nb);
  const float nsq = m3dLengthSq(n);
  if (nsq < M3D_EPS_SQ) return;
  const float h = std::acos(std::clamp(m3dDot(na, nb), -1.0f, 1.0f)) * 0.5f;
  const float s = std::sin(h) / std::sqrt(nsq);
  out = {std::cos(h), s * n.x, s * n.y, s * n.z};
}

bool m3dQUAT::FromArcFraction(m3dQUAT &out, const m3dV &a, const m3dV &b, float t) {
  m3dV axis;
  float deg;
  out.SetIdentity();
  if (!Arc(a, b, axis, deg)) return false;
  out = AboutAxisDeg(deg * t, axis);
  return true;
}

bool m3dQUAT::FromArcLimited(m3dQUAT &out, const m3dV &a, const m3dV &b, float maxDeg) {
  m3dV axis;
  float deg;
  out.SetIdentity();
  if (!Arc(a, b, axis, deg)) return false;
  out = AboutAxisDeg(ClampToward(deg, maxDeg), axis);
  return true;
}

bool m3dQUAT::FromArcStep(m3dQUAT &out, const m3dV &a, const m3dV &b, float fraction, float maxStepDeg,
                          float toleranceDeg) {
  m3dV axis;
  float theta;
  out.SetIdentity();
  if (!Arc(a, b, axis, theta)) return false;
  float step = ClampToward(theta * fraction, maxStepDeg);
  step = std::clamp(step, 0.0f, theta);                 // never past the target
  step = ClampToward(step, theta - toleranceDeg);       // stop short by the tolerance
  if (std::fabs(step) >= 1e-6f) out = AboutAxisDeg(step, axis);
  return true;
}

bool m3dQUAT::FromAxisTurnLimited(m3dQUAT &out, const m3dV &a, const m3dV &b, const m3dV &axis, float maxDeg) {
  if (m3dLengthSq(axis) < M3D_EPS_SQ) return false;
  const float lim = std::fabs(maxDeg);
  const float phi = std::clamp(m3dSignedAngleInPlaneDeg(a, b, axis), -lim, lim);
  out = AboutAxisDeg(phi, axis);
  return true;
}

bool m3dQUAT::FromAxisTurnStep(m3dQUAT &out, const m3dV &a, const m3dV &b, const m3dV &axis, float fraction,
                               float maxStepDeg, float deadZoneDeg) {
  if (m3dLengthSq(axis) < M3D_EPS_SQ) return false;
  const float phi = m3dSignedAngleInPlaneDeg(a, b, axis);
  const float g = std::fabs(phi * fraction);
  float step = std::clamp(phi, -g, g);
  const float ms = std::fabs(maxStepDeg);
  step = std::clamp(step, -ms, ms);
  const float sign = phi > 0.0f ? 1.0f : (phi < 0.0f ? -1.0f : 0.0f);
  const float phiShort = phi - sign * deadZoneDeg;
  step = ClampToward(step, phiShort);
  if (std::fabs(step) >= 1e-6f)
    out = AboutAxisDeg(step, axis);
  else
    out.SetIdentity();
  return true;
}

void m3dQUAT::RotateTowards(const m3dQUAT &q, const m3dQUAT &r, float maxDeg, m3dQUAT &out) {
  const bool qId = q.IsIdentity(1e-6f), rId = r.IsIdentity(1e-6f);
  if (qId && rId) {
    out.SetIdentity();
    return;
  }
  m3dQUAT qi = q;
  qi.Invert();
  m3dQUAT delta;
  if (qId)
    delta = r;
  else if (rId)
    delta = qi;
  else
    Mul(r, qi, delta);
  // No shortest-path correction: a negative w turns the long way round.
  float w = delta.w;
  if (w > 0.999999f) w = 1.0f;
  if (w < -0.999999f) w = -1.0f;
  const float h = std::acos(w), s = std::sin(h);
  m3dV axis = std::fabs(s) >= 1e-6f ? delta.GetVec() * (1.0f / s) : m3dV{0, 1, 0};
  const float angle = ClampToward(h * M3D_HALFRAD2DEG, maxDeg);
  const float asq = m3dLengthSq(axis);
  if (asq < M3D_EPS_SQ) {
    out.SetIdentity();
    return;
  }
  const m3dQUAT step = AboutAxisDeg(angle, axis * (1.0f / std::sqrt(asq)));
  if (qId)
    out = step;
  else
    Mul(step, q, out);
}

// ---------------------------------------------------------------------------
// Matrix forms
// ---------------------------------------------------------------------------
void m3dMATRIX::SetRotationArc(const m3dV &a, const m3dV &b) {
  // Here a degenerate direction acts as +Y instead of giving the identity.
  m3dV na = a, nb = b;
  m3dNormalize(na);
  m3dNormalize(nb);
  m3dQUAT q;
  m3dQUAT::FromArc(q, na, nb);
  q.ToMatrix(*this);
}

void m3dMATRIX::SetRotationAboutNormalDeg(const m3dV &a, const m3dV &b, float deg) {
  m3dV n = m3dCross(a, b);
  if (m3dLengthSq(n) < M3D_EPS_SQ) {
    SetIdentity();
    return;
  }
  m3dNormalize(n);
  AboutAxisDeg(deg, n).ToMatrix(*this);
}

void m3dMATRIX::SetRotationArcAboutPoint(const m3dV &pivot, const m3dV &a, const m3dV &b) {
  SetRotationArc(a, b);
  SetPivotRow(*this, pivot);
}

void m3dMATRIX::SetRotationAxisAngleAboutPoint(const m3dV &pivot, const m3dV &axis, float deg) {
  AboutAxisDeg(deg, axis).ToMatrix(*this);
  SetPivotRow(*this, pivot);
}
