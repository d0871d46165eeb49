// m3dDUAL_QUAT: a rigid transform as a pair of quaternions, for skinning-
// style blending of transforms.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_quat.h"

struct m3dMATRIX;

/*
 * m3dDUAL_QUAT: real is the rotation, dual is half the translation (as a pure
 * quaternion) times real. A unit pair has |real| = 1 and real . dual = 0.
 */
struct m3dDUAL_QUAT {
  m3dQUAT real;
  m3dQUAT dual;

  void FromMatrix(const m3dMATRIX &m);  // the matrix's 3 x 3 part must be a rotation
  void ToMatrix(m3dMATRIX &out) const;
  void Normalize();                                // all eight floats divided by |real|
  float NormalizedTo(m3dDUAL_QUAT &out) const;     // only real normalised; returns |real|
  float OrthogonalizeDual();                       // returns the new dual.z
  void Invert();                                   // conjugate over |real|^2
  void TransformPoint(const m3dV &p, m3dV &out) const;
};

static_assert(sizeof(m3dDUAL_QUAT) == 32, "two quaternions, eight floats");

// out = sum of w[i] * q[i] over all eight floats; no normalisation and no
// sign alignment (callers align hemispheres and normalise when they need to).
void m3dDualQuatBlend(int32_t count, const float *weights, const m3dDUAL_QUAT *pairs, m3dDUAL_QUAT &out);
