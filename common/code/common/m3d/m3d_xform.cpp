// Rigid and scaled transforms: matrix conversion, point action, composition,
// inversion, conjugation, comparisons and the stream form.
#include "common/m3d/m3d_xform.h"

#include <cmath>

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/m3d_matrix.h"

namespace {

m3dV Rotate(const m3dQUAT &q, const m3dV &v) {
  m3dV r;
  m3dQUAT::RotateVec(q, v, r);
  return r;
}

m3dQUAT Mul(const m3dQUAT &a, const m3dQUAT &b) {
  m3dQUAT r;
  m3dQUAT::Mul(a, b, r);
  return r;
}

m3dQUAT NormalizedConjugate(const m3dQUAT &q) {
  m3dQUAT r = q;
  r.Invert();
  return r;
}

bool RotIsNearlyIdentity(const m3dQUAT &q, float tol) {
  return (std::fabs(q.x) < tol && std::fabs(q.y) < tol && std::fabs(q.z) < tol) || std::fabs(1.0f - q.w) < tol;
}

bool AllBelow(const float *a, const float *b, int n, float tol) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(a[i] - b[i]) < tol)) return false;
  return true;
}

float SafeInverse(float s) { return std::fabs(s) >= 1e-6f ? 1.0f / s : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// m3dXFORM
// ---------------------------------------------------------------------------
void m3dXFORM::SetIdentity() {
  pos = {0, 0, 0};
  rot.SetIdentity();
}

void m3dXFORM::FromMatrix(const m3dMATRIX &m) {
  m3dQUAT::FromMatrixNormalized(rot, m);
  pos = m.GetTranslation();
}

void m3dXFORM::ToMatrix(m3dMATRIX &out) const {
  rot.ToMatrix(out);
  out.SetRow(3, pos);
}

void m3dXFORM::ApplyToMatrix(m3dMATRIX &m, int32_t mode) const {
  m.RotateQuat(rot, mode);
  m.Translate(pos, mode);
}

void m3dXFORM::ApplyDeltaToMatrix(m3dMATRIX &m) const {
  m.RotateQuat(rot, 1);
  m.Translate(pos, 2);
}

void m3dXFORM::TransformPoint(const m3dV &p, m3dV &out) const { out = Rotate(rot, p) + pos; }

void m3dXFORM::Compose(const m3dXFORM &other, m3dXFORM &out) const {
  const m3dV p = Rotate(rot, other.pos) + pos;
  out.rot = Mul(rot, other.rot);
  out.pos = p;
}

void m3dXFORM::Invert() {
  rot.Invert();
  pos = -Rotate(rot, pos);
}

void m3dXFORM::GetInverse(m3dXFORM &out) const {
  out = *this;
  out.Invert();
}

void m3dXFORM::Conjugate(const m3dXFORM &x, m3dXFORM &out) const {
  if (IsNearlyIdentity(1e-6f)) {
    out = x;
    return;
  }
  m3dXFORM inv;
  GetInverse(inv);
  const m3dQUAT tx = Mul(rot, x.rot);
  const m3dV p = Rotate(rot, x.pos) + pos + Rotate(tx, inv.pos);
  out.rot = Mul(tx, inv.rot);
  out.pos = p;
}

bool m3dXFORM::IsNearlyEqual(const m3dXFORM &other, float tol) const {
  return AllBelow(&pos.x, &other.pos.x, 3, tol) && AllBelow(&rot.w, &other.rot.w, 4, tol);
}

bool m3dXFORM::IsNearlyIdentity(float tol) const {
  return RotIsNearlyIdentity(rot, tol) && std::fabs(pos.x) < tol && std::fabs(pos.y) < tol &&
         std::fabs(pos.z) < tol;
}

void m3dXformDelta(const m3dXFORM &a, const m3dXFORM &b, m3dXFORM &out) {
  const m3dV p = b.pos - a.pos;
  out.rot = Mul(b.rot, NormalizedConjugate(a.rot));
  out.pos = p;
}

// ---------------------------------------------------------------------------
// m3dSCALED_XFORM
// ---------------------------------------------------------------------------
void m3dSCALED_XFORM::SetIdentity() {
  pos = {0, 0, 0};
  rot.SetIdentity();
  scale = {1, 1, 1};
}

void m3dSCALED_XFORM::SetRotationAboutPivot(const m3dV &pivot, const m3dV &axis, float deg) {
  pos = {0, 0, 0};
  scale = {1, 1, 1};
  const float h = deg * M3D_DEG2HALFRAD;
  const float s = std::sin(h);
  rot = {std::cos(h), s * axis.x, s * axis.y, s * axis.z};
  pos = Rotate(rot, -m3dMulComponents(pivot, scale)) + pos + pivot;
}

void m3dSCALED_XFORM::FromMatrix(const m3dMATRIX &m) {
  float len[3], inv[3];
  for (int k = 0; k < 3; ++k) {
    len[k] = m3dLength(m.GetRow(k));
    inv[k] = len[k] > M3D_EPS_SQ ? 1.0f / len[k] : 3.4028235e38f;
  }
  scale = {len[0], len[1], len[2]};
  pos = m.GetTranslation();
  const float det = m3dDot(m.GetRow(0), m3dCross(m.GetRow(1), m.GetRow(2)));
  if (det * m.m[3][3] < 0.0f) {
    // A mirror is carried by the X scale so the rotation stays proper.
    scale.x = -scale.x;
    inv[0] = -inv[0];
  }
  m3dMATRIX r = m3dIdentityMatrix();
  for (int k = 0; k < 3; ++k) r.SetRow(k, m.GetRow(k) * inv[k]);
  m3dQUAT::FromMatrix(rot, r);
}

void m3dSCALED_XFORM::ToMatrix(m3dMATRIX &out) const {
  rot.ToMatrix(out);
  for (int k = 0; k < 3; ++k) out.SetRow(k, out.GetRow(k) * scale[k]);
  out.SetRow(3, pos);
}

void m3dSCALED_XFORM::TransformPoint(const m3dV &p, m3dV &out) const {
  out = Rotate(rot, m3dMulComponents(scale, p)) + pos;
}

void m3dSCALED_XFORM::TransformDir(const m3dV &d, m3dV &out) const { out = Rotate(rot, m3dMulComponents(scale, d)); }

void m3dSCALED_XFORM::InverseTransformPoint(const m3dV &p, m3dV &out) const {
  InverseTransformDir(p - pos, out);
}

void m3dSCALED_XFORM::InverseTransformDir(const m3dV &d, m3dV &out) const {
  m3dV r;
  rot.InverseRotateVec(d, r);
  out = m3dMulComponents(r, {SafeInverse(scale.x), SafeInverse(scale.y), SafeInverse(scale.z)});
}

void m3dSCALED_XFORM::Translate(const m3dV &v, int32_t mode) {
  switch (mode) {
    case 0:
      pos = v;
      break;
    case 1:
      pos += Rotate(rot, m3dMulComponents(scale, v));
      break;
    case 2:
      pos += v;
      break;
    default:
      break;
  }
}

void m3dSCALED_XFORM::Scale(const m3dV &v, int32_t mode) {
  switch (mode) {
    case 0:
      scale = v;
      pos = m3dMulComponents(pos, v);
      break;
    case 1:
      scale = m3dMulComponents(scale, v);
      break;
    case 2:
      scale = m3dMulComponents(scale, v);
      pos = m3dMulComponents(pos, v);
      break;
    default:
      break;
  }
}

void m3dSCALED_XFORM::Combine(const m3dSCALED_XFORM &other, int32_t mode) {
  if (mode == 0)
    *this = other;
  else if (mode == 1)
    Compose(*this, other, *this);
  else if (mode == 2)
    Compose(other, *this, *this);
}

void m3dSCALED_XFORM::Compose(const m3dSCALED_XFORM &a, const m3dSCALED_XFORM &b, m3dSCALED_XFORM &out) {
  const m3dV p = Rotate(a.rot, m3dMulComponents(a.scale, b.pos)) + a.pos;
  const m3dQUAT q = Mul(a.rot, b.rot);
  const m3dV s = m3dMulComponents(a.scale, b.scale);
  out.pos = p;
  out.rot = q;
  out.scale = s;
}

void m3dSCALED_XFORM::Invert() {
  scale = {1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z};
  rot.Invert();
  pos = Rotate(rot, m3dMulComponents(-pos, scale));
}

void m3dSCALED_XFORM::GetInverse(m3dSCALED_XFORM &out) const {
  out = *this;
  out.Invert();
}

bool m3dSCALED_XFORM::IsNearlyEqual(const m3dSCALED_XFORM &other, float tol) const {
  return AllBelow(&pos.x, &other.pos.x, 3, tol) && AllBelow(&rot.w, &other.rot.w, 4, tol) &&
         AllBelow(&scale.x, &other.scale.x, 3, tol);
}

void m3dSCALED_XFORM::Write(apSTREAM *stream) const {
  stream->Write(&pos, sizeof pos, 4);
  stream->Write(&rot, sizeof rot, 4);
  stream->Write(&scale, sizeof scale, 4);
}

void m3dSCALED_XFORM::Read(apSTREAM *stream) {
  stream->Read(&pos, sizeof pos, 4);
  stream->Read(&rot, sizeof rot, 4);
  stream->Read(&scale, sizeof scale, 4);
}
