// Euler-angle conversions. Each routine keeps its own convention (written as
// the matrix product it produces) because callers store angles in each.
#include <cmath>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_scalar.h"
#include "common/m3d/m3d_vec_helpers.h"

namespace {

struct HalfSinCos {
  float sx, cx, sy, cy, sz, cz;
};

HalfSinCos HalfAngles(float x, float y, float z) {
  HalfSinCos h;
  h.sx = std::sin(x * M3D_DEG2HALFRAD); h.cx = std::cos(x * M3D_DEG2HALFRAD);
  h.sy = std::sin(y * M3D_DEG2HALFRAD); h.cy = std::cos(y * M3D_DEG2HALFRAD);
  h.sz = std::sin(z * M3D_DEG2HALFRAD); h.cz = std::cos(z * M3D_DEG2HALFRAD);
  return h;
}

void AnglesFromMatrix(const m3dMATRIX &mat, const float r[3], float &x, float &y, float &z) {
  const float(&m)[4][4] = mat.m;
  const float c = m[0][2] * r[0];
  if (std::fabs(1.0f - std::fabs(c)) > 1e-6f) {
    y = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -c))) * M3D_RAD2DEG;
    x = std::atan2(m[1][2] * r[1], m[2][2] * r[2]) * M3D_RAD2DEG;
    z = std::atan2(m[0][1] * r[0], m[0][0] * r[0]) * M3D_RAD2DEG;
  } else {
    // Y at +-90 degrees: X and Z turn about the same axis; fold it into Z.
    y = c > 0.0f ? -90.0f : 90.0f;
    x = 0.0f;
    z = -std::atan2(m[1][0] * r[1], m[1][1] * r[1]) * M3D_RAD2DEG;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------
bool m3dMATRIX::SetPosAnglesScaleDeg(float px, float py, float pz, float ax, float ay, float az, float sx,
                                     float sy, float sz) {
  SetTranslationMatrix(px, py, pz);
  if (std::fabs(az) >= 1e-6f) RotateZDeg(az, 1);
  if (std::fabs(ay) >= 1e-6f) RotateYDeg(ay, 1);
  if (std::fabs(ax) >= 1e-6f) RotateXDeg(ax, 1);
  Scale(sx, sy, sz, 1);
  return std::fabs(sx) >= 0.005f && std::fabs(sy) >= 0.005f && std::fabs(sz) >= 0.005f;
}

void m3dMATRIX::GetAnglesDeg(float &x, float &y, float &z) const {
  float r[3];
  GetInverseScale(r[0], r[1], r[2]);
  AnglesFromMatrix(*this, r, x, y, z);
}

void m3dMATRIX::GetAnglesDegOrthonormal(float &x, float &y, float &z) const {
  const float r[3] = {1.0f, 1.0f, 1.0f};
  AnglesFromMatrix(*this, r, x, y, z);
}

void m3dMATRIX::SetRotationEulerDeg(float x, float y, float z) {
  m3dQUAT q;
  m3dQUAT::FromEulerDeg(q, {x, y, z});
  q.ToMatrix(*this);
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------
void m3dQUAT::FromEulerDeg(m3dQUAT &out, const m3dV &deg) {
  const HalfSinCos h = HalfAngles(deg.x, deg.y, deg.z);
  out.w = h.cx * h.cy * h.cz - h.sx * h.sy * h.sz;
  out.x = h.sx * h.cy * h.cz + h.cx * h.sy * h.sz;
  out.y = h.cx * h.sy * h.cz + h.sx * h.cy * h.sz;
  out.z = h.cx * h.cy * h.sz - h.sx * h.sy * h.cz;
}

void m3dQUAT::ToAnglesDeg(m3dV &out) const {
  m3dQUAT q = *this;
  q.Normalize();
  const float e = q.x * q.y + q.z * q.w;
  if (e > 0.499999f) {
    out = {0.0f, 2.0f * std::atan2(q.x, q.w) * M3D_RAD2DEG, 90.0f};
  } else if (e < -0.499999f) {
    out = {0.0f, std::atan2(q.x, q.w) * -M3D_HALFRAD2DEG, -90.0f};
  } else {
    out.y = std::atan2(2.0f * (q.y * q.w - q.z * q.x), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * M3D_RAD2DEG;
    out.z = std::asin(2.0f * e) * M3D_RAD2DEG;
    out.x = std::atan2(2.0f * (q.x * q.w - q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * M3D_RAD2DEG;
  }
}

void m3dQUAT::FromYawPitchRollDeg(m3dQUAT &out, const m3dV &pyr) {
  const HalfSinCos h = HalfAngles(pyr.x, pyr.y, pyr.z);
  out.w = h.cx * h.cy * h.cz + h.sx * h.sy * h.sz;
  out.x = h.sx * h.cy * h.cz + h.cx * h.sy * h.sz;
  out.y = h.cx * h.sy * h.cz - h.sx * h.cy * h.sz;
  out.z = h.cx * h.cy * h.sz - h.sx * h.sy * h.cz;
}

void m3dQUAT::ToYawPitchRollDeg(m3dV &out) const {
  m3dQUAT q = *this;
  q.Normalize();
  const float e = q.w * q.x - q.y * q.z;
  if (e > 0.499999f) {
    out = {90.0f, 2.0f * std::atan2(q.y, q.x) * M3D_RAD2DEG, 0.0f};
  } else if (e < -0.499999f) {
    out = {-90.0f, std::atan2(q.y, q.x) * -M3D_HALFRAD2DEG, 0.0f};
  } else {
    out.z = std::atan2(2.0f * (q.z * q.w + q.x * q.y), 1.0f - 2.0f * (q.z * q.z + q.x * q.x)) * M3D_RAD2DEG;
    out.x = std::asin(2.0f * e) * M3D_RAD2DEG;
    out.y = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.x * q.x)) * M3D_RAD2DEG;
  }
}

void m3dQUAT::FromAnglesOrderedDeg(m3dQUAT &out, float x, float y, float z, int32_t order) {
  if (order != 0 && order != 1) return;
  m3dQUAT qx, qy, qz, r;
  FromAngleXDeg(qx, x);
  FromAngleYDeg(qy, y);
  FromAngleZDeg(qz, z);
  if (order == 0)
    Mul(qx, qy, r);
  else
    Mul(qy, qx, r);
  Mul(r, qz, out);
}

m3dV &m3dQUAT::ToViewAnglesDeg(m3dV &out, const m3dQUAT &q) {
  m3dMATRIX m = m3dIdentityMatrix();
  q.ToMatrix3(m);
  const m3dV f = m.GetRow(2), u = m.GetRow(1), r = m.GetRow(0);
  const float h = std::sqrt(f.x * f.x + f.z * f.z);
  float pitch, yaw, roll;
  if (h < 1e-6f) {
    // Looking straight up or down: yaw comes from the right vector.
    pitch = f.y > 0.0f ? -90.0f : (f.y < 0.0f ? 90.0f : -0.0f);
    const float sy = f.y > 0.0f ? 1.0f : (f.y < 0.0f ? -1.0f : 0.0f);
    yaw = m3dSignedAngleDeg(f, {1, 0, 0}, r) * sy;
    roll = 0.0f;
  } else {
    const bool upsideDown = u.y < 0.0f;
    pitch = -std::atan2(f.y, h) * M3D_RAD2DEG;
    if (upsideDown) pitch = m3dAngleDegTo_180_180(180.0f - pitch);
    const m3dV refUp = upsideDown ? m3dV{0, -1, 0} : m3dV{0, 1, 0};
    const float fx = f.x / h, fz = f.z / h;
    const float l = std::sqrt(fx * fx + fz * fz);
    const float c = l < 1e-6f ? 1.0f : std::fmax(-1.0f, std::fmin(1.0f, fz / l));
    yaw = std::acos(c) * M3D_RAD2DEG;
    if (refUp.y * f.x < 0.0f) yaw = -yaw;
    if (upsideDown) yaw = m3dAngleDegTo_180_180(180.0f - yaw);
    // Roll is what remains after pitch and yaw: the up vector against the
    // reference up turned by them.
    const float hp = pitch * M3D_DEG2HALFRAD, hy = yaw * M3D_DEG2HALFRAD;
    const float sp = std::sin(hp), cp = std::cos(hp), syw = std::sin(hy), cyw = std::cos(hy);
    const m3dQUAT py = {cp * cyw, cyw * sp, cp * syw, -syw * sp};
    m3dV turnedUp;
    RotateVec(py, refUp, turnedUp);
    roll = m3dSignedAngleDeg(f, turnedUp, u);
  }
  out = {pitch, yaw, roll};
  return out;
}
