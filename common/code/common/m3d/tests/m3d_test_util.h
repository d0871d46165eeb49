// Comparison helpers shared by the math library tests.
#pragma once

#include <gtest/gtest.h>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

inline ::testing::AssertionResult VecNear(const m3dV &a, const m3dV &b, float tol = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult MatNear(const m3dMATRIX &a, const m3dMATRIX &b, float tol = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol))
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs "
                                             << b.m[i][j];
  return ::testing::AssertionSuccess();
}

// Equal as rotations: q and -q are the same rotation.
inline ::testing::AssertionResult QuatSameRotation(const m3dQUAT &a, const m3dQUAT &b, float tol = 1e-5f) {
  if (m3dQUAT::NearlyEqual(a, b, tol) || m3dQUAT::NearlyEqual(a, {-b.w, -b.x, -b.y, -b.z}, tol))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.w << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

inline m3dMATRIX MakeRows(const m3dV &r0, const m3dV &r1, const m3dV &r2, const m3dV &t = {0, 0, 0}) {
  m3dMATRIX m = m3dIdentityMatrix();
  m.SetRow(0, r0);
  m.SetRow(1, r1);
  m.SetRow(2, r2);
  m.SetRow(3, t);
  return m;
}

// The rotation by deg degrees about axis (normalised here).
inline m3dQUAT QuatAbout(float deg, const m3dV &axis) {
  m3dQUAT q;
  m3dQUAT::FromAxisAngleDeg(q, deg, m3dNormalized(axis));
  return q;
}
