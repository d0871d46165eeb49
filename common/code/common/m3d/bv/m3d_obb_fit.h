// The 2D hull and minimum-area rectangle behind the principal oriented-box fit.
#pragma once

#include "common/m3d/m3d_v.h"

// Sorts points in place and writes their convex hull (counter-clockwise,
// keeping a point only on a turn of at least 1e-6) into out, which needs room
// for 2 * count points. Returns the hull's vertex count.
int m3dMonotoneHull2D(m3dV2 *points, int count, m3dV2 *out);
// The smallest-area rectangle around a convex hull, over every edge
// direction: side lengths, and axes (edge direction, then its perpendicular
// (-y, x)) as four floats.
void m3dMinAreaRect2D(const m3dV2 *hull, int count, float outSides[2], float outAxes[4]);
