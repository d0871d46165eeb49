// Adaptive flattening of 2D cubic Bézier segments into point lists, the
// segment's arc length, and reading segments from stored paths (JSON arrays
// and property-sheet arrays of six numbers per knot).
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

class dsJSON;
class psARRAY;

// One cubic segment: start P1, controls P2 and P3, end P4.
struct dsBEZIER_SEGMENT {
  m3dV2 p1, p2, p3, p4;
};

// Settings of one subdivision.
struct m3dBEZIER_APPROX {
  float scale;                // approximation scale
  float distanceToleranceSq;  // (distance tolerance / scale)^2
  float cuspLimit;            // radians, 0 = off
  float angleTolerance;       // radians, below 0.01 = off
};

// Arc length over t in [0, t1] (20-point Gauss-Legendre over the speed).
float m3dBezierLength(const dsBEZIER_SEGMENT &segment, float t1);
// Appends P1, the subdivision points and P4.
void m3dBezierFlatten(const dsBEZIER_SEGMENT &segment, float scale, float distanceTolerance, float angleTolerance,
                      float cuspAngle, dsARRAY<m3dV2> &out);
// Appends the interior points of the segment (recursion stops past depth 32).
void m3dBezierSubdivide(const dsBEZIER_SEGMENT &segment, const m3dBEZIER_APPROX &approx, dsARRAY<m3dV2> &out,
                        int32_t depth);
// Segment i of a stored path: knot i's anchor and second handle, knot i + 1's
// first handle and anchor. Numbers missing or not numeric read as 0; a value
// that is not an array leaves the segment untouched.
void m3dBezierSegmentFromJson(const dsJSON &array, int32_t index, dsBEZIER_SEGMENT &out);
void m3dBezierSegmentFromPs(const psARRAY &array, int32_t index, dsBEZIER_SEGMENT &out);
