// The 2D side-of-line test.
#include "common/m3d/geometry/m3d_point_side.h"

int32_t m3dPointLineSide2D(const m3dV2 &a, const m3dV2 &p, const m3dV2 &c, float tolerance) {
  // In single precision and in this order, so callers that repeat the test
  // inside their own point-set code get the same answers.
  float v = (c.y - a.y) * p.x;
  v = v - (c.x - a.x) * p.y;
  v = v + c.x * a.y;
  v = v - a.x * c.y;
  if (v > tolerance) return -1;
  return v < -tolerance ? 1 : 0;
}
