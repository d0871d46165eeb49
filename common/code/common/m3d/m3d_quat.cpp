// m3dQUAT: product, normalisation, powers, axis-angle, matrix conversions,
// vector rotation, slerp, comparisons, and the matrix's RotateQuat.
#include "common/m3d/m3d_quat.h"

#include <cmath>

#include "common/m3d/m3d_matrix.h"

namespace {

constexpr float kQuatEps = 1e-6f;

float ClampW(float w) {
  if (w > 0.999999f) return 1.0f;
  if (w < -0.999999f) return -1.0f;
  return w;
}

void HalfAngle(float deg, float &s, float &c) {
  const float h = deg * M3D_DEG2HALFRAD;
  s = std::sin(h);
  c = std::cos(h);
}

}  // namespace

// ---------------------------------------------------------------------------
// Basic operations
// ---------------------------------------------------------------------------
void m3dQUAT::Normalize() {
  const float len = std::sqrt(w * w + x * x + y * y + z * z);
  if (len < kQuatEps) return;
  const float inv = 1.0f / len;
  w *= inv; x *= inv; y *= inv; z *= inv;
}

void m3dQUAT::GetNormalized(m3dQUAT &out) const {
  out = *this;
  out.Normalize();
}

void m3dQUAT::Invert() {
  Normalize();
  x = -x; y = -y; z = -z;
}

void m3dQUAT::Mul(const m3dQUAT &a, const m3dQUAT &b, m3dQUAT &out) {
  // Every input is read into locals before out (which may be a or b) changes.
  const float aw = a.w, ax = a.x, ay = a.y, az = a.z;
  const float bw = b.w, bx = b.x, by = b.y, bz = b.z;
  out.w = aw * bw - (ax * bx + ay * by + az * bz);
  out.x = aw * bx + ax * bw + ay * bz - az * by;
  out.y = aw * by + ay * bw + az * bx - ax * bz;
  out.z = aw * bz + az * bw + ax * by - ay * bx;
}

void m3dQUAT::MulInverse(const m3dQUAT &a, const m3dQUAT &b, m3dQUAT &out) {
  m3dQUAT bi = b;
  bi.Invert();
  Mul(a, bi, out);
}

void m3dQUAT::MulPow(const m3dQUAT &a, const m3dQUAT &b, float t, m3dQUAT &out) {
  Mul(a, b, out);
  out.ScaleAngle(t);
}

void m3dQUAT::ScaleAngle(float t) {
  const float h = std::acos(ClampW(w));
  const float s = std::sin(h);
  m3dV axis = {0.0f, 1.0f, 0.0f};
  if (std::fabs(s) >= kQuatEps) axis = GetVec() * (1.0f / s);
  const float ht = h * t;
  const float st = std::sin(ht);
  w = std::cos(ht);
  x = st * axis.x; y = st * axis.y; z = st * axis.z;
}

void m3dQUAT::AddScaled(const m3dQUAT &q, const m3dQUAT &other, float s, m3dQUAT &out) {
  out = {q.w + s * other.w, q.x + s * other.x, q.y + s * other.y, q.z + s * other.z};
}

// ---------------------------------------------------------------------------
// Axis and angle
// ---------------------------------------------------------------------------
void m3dQUAT::FromAxisAngleDeg(m3dQUAT &out, float deg, const m3dV &axis) {
  float s, c;
  HalfAngle(deg, s, c);
  out = {c, s * axis.x, s * axis.y, s * axis.z};
}

void m3dQUAT::FromAngleXDeg(m3dQUAT &out, float deg) {
  float s, c;
  HalfAngle(deg, s, c);
  out = {c, s, 0.0f, 0.0f};
}

void m3dQUAT::FromAngleYDeg(m3dQUAT &out, float deg) {
  float s, c;
  HalfAngle(deg, s, c);
  out = {c, 0.0f, s, 0.0f};
}

void m3dQUAT::FromAngleZDeg(m3dQUAT &out, float deg) {
  float s, c;
  HalfAngle(deg, s, c);
  out = {c, 0.0f, 0.0f, s};
}

bool m3dQUAT::ToAxisAngleDeg(float &deg, m3dV &axis) const {
  const float h = std::acos(ClampW(w));
  const float s = std::sin(h);
  deg = h * M3D_HALFRAD2DEG;
  if (std::fabs(s) < kQuatEps) {
    axis = {0.0f, 1.0f, 0.0f};
    return false;
  }
  axis = GetVec() * (1.0f / s);
  return true;
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------
void m3dQUAT::ToMatrix3(m3dMATRIX &out) const {
  // Dividing by the squared norm keeps a non-unit quaternion a rotation.
  const float n = w * w + x * x + y * y + z * z;
  const float s = 2.0f / n;
  out.m[0][0] = 1.0f - (y * y + z * z) * s;
  out.m[0][1] = (x * y + w * z) * s;
  out.m[0][2] = (x * z - w * y) * s;
  out.m[1][0] = (x * y - w * z) * s;
  out.m[1][1] = 1.0f - (x * x + z * z) * s;
  out.m[1][2] = (y * z + w * x) * s;
  out.m[2][0] = (x * z + w * y) * s;
  out.m[2][1] = (y * z - w * x) * s;
  out.m[2][2] = 1.0f - (x * x + y * y) * s;
}

void m3dQUAT::ToMatrix(m3dMATRIX &out) const {
  ToMatrix3(out);
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
}

void m3dQUAT::FromMatrix(m3dQUAT &out, const m3dMATRIX &mat) {
  const float(&m)[4][4] = mat.m;
  const float t = m[0][0] + m[1][1] + m[2][2] + 1.0f;
  if (static_cast<double>(t) > 0.001) {
    const float s = std::sqrt(t);
    const float h = 0.5f / s;
    out.w = 0.5f * s;
    out.x = (m[1][2] - m[2][1]) * h;
    out.y = (m[2][0] - m[0][2]) * h;
    out.z = (m[0][1] - m[1][0]) * h;
    return;
  }
  // Near a half turn the trace is useless; build from the largest diagonal.
  int i = m[1][1] > m[0][0] ? 1 : 0;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
  const float h = 0.5f / s;
  float v[3];
  v[i] = 0.5f * s;
  v[j] = (m[j][i] + m[i][j]) * h;
  v[k] = (m[k][i] + m[i][k]) * h;
  out.w = (m[j][k] - m[k][j]) * h;
  out.x = v[0]; out.y = v[1]; out.z = v[2];
}

void m3dQUAT::FromMatrixNormalized(m3dQUAT &out, const m3dMATRIX &mat) {
  m3dMATRIX n = mat;
  float inv[3];
  mat.GetInverseScale(inv[0], inv[1], inv[2]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n.m[r][c] *= inv[r];
  FromMatrix(out, n);
}

void m3dMATRIX::RotateQuat(const m3dQUAT &q, int32_t kind) {
  const m3dV t = GetTranslation();
  m3dQUAT r;
  m3dQUAT::FromMatrixNormalized(r, *this);
  m3dQUAT n;
  if (kind == 1)
    m3dQUAT::Mul(q, r, n);
  else if (kind == 2)
    m3dQUAT::Mul(r, q, n);
  else
    n = q;
  n.ToMatrix3(*this);
  SetRow(3, t);
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  m[3][3] = 1.0f;
}

// ---------------------------------------------------------------------------
// Vectors and rotations
// ---------------------------------------------------------------------------
void m3dQUAT::RotateVec(const m3dQUAT &q, const m3dV &v, m3dV &out) {
  const m3dV u = q.GetVec();
  const m3dV r = (v * (q.w * q.w - 0.5f) + u * m3dDot(u, v) + m3dCross(u, v) * q.w) * 2.0f;
  out = r;
}

void m3dQUAT::InverseRotateVec(const m3dV &v, m3dV &out) const {
  const m3dV u = GetVec();
  const m3dV r = (v * (w * w - 0.5f) + u * m3dDot(u, v) - m3dCross(u, v) * w) * 2.0f;
  out = r;
}

void m3dQUAT::TransformRotation(const m3dQUAT &q, const m3dQUAT &r, m3dQUAT &out) {
  if (q.IsIdentity(kQuatEps)) {
    out = r;
    return;
  }
  m3dQUAT p;
  Mul(q, r, p);
  m3dQUAT qi = q;
  qi.Invert();
  Mul(p, qi, out);
}

void m3dQUAT::Slerp(const m3dQUAT &q0, const m3dQUAT &in1, float t, m3dQUAT &out) {
  m3dQUAT q1 = in1;
  const m3dQUAT sum = {q0.w + q1.w, q0.x + q1.x, q0.y + q1.y, q0.z + q1.z};
  const m3dQUAT diff = {q0.w - q1.w, q0.x - q1.x, q0.y - q1.y, q0.z - q1.z};
  if (m3dQuatDot(sum, sum) < m3dQuatDot(diff, diff)) q1 = {-q1.w, -q1.x, -q1.y, -q1.z};
  const float d = m3dQuatDot(q0, q1);
  float k0, k1;
  if (d >= 0.999999f) {
    k0 = 1.0f - t;
    k1 = t;
  } else {
    const float theta = std::acos(d);
    const float r = 1.0f / std::sin(theta);
    k0 = std::sin((1.0f - t) * theta) * r;
    k1 = std::sin(theta * t) * r;
  }
  out = {k0 * q0.w + k1 * q1.w, k0 * q0.x + k1 * q1.x, k0 * q0.y + k1 * q1.y, k0 * q0.z + k1 * q1.z};
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------
bool m3dQUAT::NearlyEqual(const m3dQUAT &a, const m3dQUAT &b, float tol) {
  return std::fabs(a.w - b.w) < tol && std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol &&
         std::fabs(a.z - b.z) < tol;
}

bool m3dQUAT::IsIdentity(float tol) const {
  return (std::fabs(x) < tol && std::fabs(y) < tol && std::fabs(z) < tol) || std::fabs(1.0f - w) < tol;
}

bool m3dQUAT::HasValidW() const { return std::fabs(w) < 1.000001f; }
