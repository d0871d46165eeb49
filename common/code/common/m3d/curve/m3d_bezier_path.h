// Bézier path flattening: a whole stored path (six numbers per knot) turned
// into one polyline, each segment flattened with a tolerance scaled by its
// share of the path's arc length, joints kept once.
#pragma once

#include <cstdint>

#include "common/m3d/curve/m3d_curve_flatten.h"

struct dsFLATTEN_TOLERANCE {
  float distance = 0.005f;
  float angle = 0.5235988f;  // radians (30 degrees)
  float cusp = 0.17453294f;  // radians (10 degrees)
};

// Appends the path's segments.
void dsBezierReadSegments(const dsJSON &path, dsARRAY<dsBEZIER_SEGMENT> &segments);
void dsBezierReadSegments(const psARRAY &path, dsARRAY<dsBEZIER_SEGMENT> &segments);

// Appends the polyline of the whole path to points. A path of fewer than two
// knots, a JSON value that is not an array and a null handle append nothing.
void dsBezierFlatten(const dsJSON &path, const dsFLATTEN_TOLERANCE &tolerance, dsARRAY<m3dV2> &points);
void dsBezierFlatten(const psARRAY &path, const dsFLATTEN_TOLERANCE &tolerance, dsARRAY<m3dV2> &points);
void dsBezierFlatten(const float *numbers, int32_t count, const dsFLATTEN_TOLERANCE &tolerance,
                     dsARRAY<m3dV2> &points);
void dsBezierFlatten(const dsJSON &path, dsARRAY<m3dV2> &points);
void dsBezierFlatten(const psARRAY &path, dsARRAY<m3dV2> &points);
void dsBezierFlatten(const float *numbers, int32_t count, dsARRAY<m3dV2> &points);
