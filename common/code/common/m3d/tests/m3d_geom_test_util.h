// Small helpers for the geometry tests: vector comparison, polygon builders
// and the unit box.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/geometry/m3d_polygon.h"

#define EXPECT_VEC_NEAR(a, b, tol)       \
  do {                                   \
    const m3dV va_ = (a), vb_ = (b);     \
    EXPECT_NEAR(va_.x, vb_.x, tol);      \
    EXPECT_NEAR(va_.y, vb_.y, tol);      \
    EXPECT_NEAR(va_.z, vb_.z, tol);      \
  } while (0)

inline m3dPOLYGON2D Poly2(std::initializer_list<m3dV2> pts) {
  m3dPOLYGON2D p{};
  for (const m3dV2 &v : pts) p.verts[p.count++] = v;
  return p;
}

inline m3dPOLYGON3D Poly3(std::initializer_list<m3dV> pts) {
  m3dPOLYGON3D p{};
  for (const m3dV &v : pts) p.verts[p.count++] = v;
  return p;
}

// The box from the origin to (1, 1, 1).
inline m3dBOX UnitBox() {
  m3dBOX b;
  b.SetCorners({1, 1, 1}, {0, 0, 0});
  return b;
}
