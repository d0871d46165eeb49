// Dual quaternions: conversion from and to matrices, normalisation, inverse,
// point transformation and weighted blending.
#include "common/m3d/m3d_dual_quat.h"

#include <cmath>

#include "common/m3d/m3d_matrix.h"

namespace {
m3dQUAT Conj(const m3dQUAT &q) { return {q.w, -q.x, -q.y, -q.z}; }
m3dQUAT Add(const m3dQUAT &a, const m3dQUAT &b) { return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z}; }
m3dQUAT Scaled(const m3dQUAT &q, float s) { return {q.w * s, q.x * s, q.y * s, q.z * s}; }
m3dQUAT Mul(const m3dQUAT &a, const m3dQUAT &b) {
  m3dQUAT r;
  m3dQUAT::Mul(a, b, r);
  return r;
}
}  // namespace

void m3dDUAL_QUAT::FromMatrix(const m3dMATRIX &m) {
  m3dQUAT::FromMatrix(real, m);
  const m3dV t = m.GetTranslation() * 0.5f;
  const m3dV u = real.GetVec();
  dual.w = -m3dDot(t, u);
  const m3dV v = t * real.w + m3dCross(t, u);
  dual.x = v.x;
  dual.y = v.y;
  dual.z = v.z;
}

void m3dDUAL_QUAT::ToMatrix(m3dMATRIX &out) const {
  real.ToMatrix(out);
  const m3dQUAT t = Mul(dual, Conj(real));
  out.SetRow(3, t.GetVec() * 2.0f);
}

void m3dDUAL_QUAT::Normalize() {
  const float inv = 1.0f / std::sqrt(m3dQuatDot(real, real));
  real = Scaled(real, inv);
  dual = Scaled(dual, inv);
}

float m3dDUAL_QUAT::NormalizedTo(m3dDUAL_QUAT &out) const {
  const float len = std::sqrt(m3dQuatDot(real, real));
  out.real = Scaled(real, 1.0f / len);
  out.dual = dual;
  return len;
}

float m3dDUAL_QUAT::OrthogonalizeDual() {
  const float k = m3dQuatDot(real, dual) / m3dQuatDot(real, real);
  dual = Add(dual, Scaled(real, -k));
  return dual.z;
}

void m3dDUAL_QUAT::Invert() {
  const float f = 1.0f / m3dQuatDot(real, real);
  real = Scaled(Conj(real), f);
  dual = Scaled(Conj(dual), f);
}

void m3dDUAL_QUAT::TransformPoint(const m3dV &p, m3dV &out) const {
  const float len = std::sqrt(m3dQuatDot(real, real));
  m3dQUAT r = real;
  r.Normalize();
  const m3dV lp = p * len;
  const m3dQUAT pointDual = {0.0f, lp.x, lp.y, lp.z};
  // (r + e d)(1 + e p) = r + e (r p + d); then times the combined conjugate
  // (r* - e d*): the dual part is (r p + d) r* - r d*.
  const m3dQUAT aDual = Add(Mul(r, pointDual), dual);
  const m3dQUAT resultDual = Add(Mul(aDual, Conj(r)), Scaled(Mul(r, Conj(dual)), -1.0f));
  out = resultDual.GetVec();
}

void m3dDualQuatBlend(int32_t count, const float *weights, const m3dDUAL_QUAT *pairs, m3dDUAL_QUAT &out) {
  if (count < 1) return;
  m3dDUAL_QUAT acc = {Scaled(pairs[0].real, weights[0]), Scaled(pairs[0].dual, weights[0])};
  for (int32_t i = 1; i < count; ++i) {
    acc.real = Add(acc.real, Scaled(pairs[i].real, weights[i]));
    acc.dual = Add(acc.dual, Scaled(pairs[i].dual, weights[i]));
  }
  out = acc;
}
