// Which side of the infinite 2D line through two points a point lies on,
// with a tolerance band around the line.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// The tested point p is the middle argument. The tolerance is in units of
// twice the triangle's area (not a distance). -1: p lies right of the
// direction a -> c (y up), 1: left, 0: within the band.
int32_t m3dPointLineSide2D(const m3dV2 &a, const m3dV2 &p, const m3dV2 &c, float tolerance);
