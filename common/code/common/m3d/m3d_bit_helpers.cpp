// Range mapping, normal transforms, rounding and quaternion inverse.
#include "common/m3d/m3d_bit_helpers.h"

#include <cmath>

float m3dRerange(float outFrom, float outTo, float inFrom, float inTo, float value) {
  float lo = inFrom, hi = inTo, outLo = outFrom, outHi = outTo;
  if (inTo < inFrom) {
    lo = inTo;
    hi = inFrom;
    outLo = outTo;
    outHi = outFrom;
  }
  if (!(value > lo)) return outLo;  // NaN lands here too
  if (value >= hi) return outHi;
  if (hi - lo < 0.000001f) return outLo;
  return outLo + (outHi - outLo) * (value - lo) / (hi - lo);
}

void m3dTransformNormal(const m3dMATRIX &m, const m3dV &in, m3dV &out) {
  // TransformDir reads the whole input before writing, so out may alias in.
  out = m.TransformDir(in);
}

void m3dTransformNormalInPlace(const m3dMATRIX &m, m3dV &v) { v = m.TransformDir(v); }

int32_t m3dRound(float f) {
  const float r = std::floor(f);
  const float result = (f - r > 0.5f) ? std::ceil(f) : r;
  // 2^31 is exactly representable; anything at or beyond it (or NaN) has no
  // int32 value, and converting it would be undefined.
  if (!(result >= -2147483648.0f && result < 2147483648.0f)) return INT32_MIN;
  return int32_t(result);
}

void m3dQuatInverse(const m3dQUAT &q, m3dQUAT &out) {
  out = q;
  out.Invert();
}
