// Small vector and scalar helpers used all over the engine: mapping a value
// between ranges, turning a vector by a matrix's rotation part, rounding with
// halves going down, and the inverse of a rotation quaternion. Normalisation
// itself (m3dNormalize) lives with m3dV.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

// Maps value from [inFrom, inTo] to [outFrom, outTo], clamped to the output
// range. Each output end stays paired with its input end when the input range
// is reversed; a NaN value and an empty input range give the lower end's output.
float m3dRerange(float outFrom, float outTo, float inFrom, float inTo, float value);

// The input turned by the first three columns of the first three rows of m
// (no translation). out may be the input vector.
void m3dTransformNormal(const m3dMATRIX &m, const m3dV &in, m3dV &out);
void m3dTransformNormalInPlace(const m3dMATRIX &m, m3dV &v);

// Nearest integer, an exact half going to the lower one (2.5 -> 2, -2.5 -> -3).
// A value outside the int32 range, or NaN, gives INT32_MIN.
int32_t m3dRound(float f);

// out = q normalised (when not shorter than 1e-6) with x, y and z negated: the
// inverse rotation of a unit quaternion.
void m3dQuatInverse(const m3dQUAT &q, m3dQUAT &out);
