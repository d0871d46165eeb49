// Planar cubic Bezier segments: Bernstein evaluation, speed, arc length and
// flattening into a polyline, and the flattening of a list of Bezier keys.
#pragma once

#include <cstdint>
#include <vector>

#include "common/m3d/m3d_v.h"

// One coordinate of a Bezier curve with count control values (at most 4), or
// of its derivative of the given order, at t.
float m3dBezierComponent(int32_t derivativeOrder, float t, const float *values, int32_t count);

// Flattening parameters: approximation scale, squared distance tolerance,
// cusp limit (0 switches it off) and angle tolerance (below 0.01 switches it
// off).
struct m3dBEZIER_PARAMS {
  float scale;
  float distTolSq;
  float cuspLimit;
  float angleTol;
};

/*
 * m3dBEZIER2: four control points P0..P3 (x then y).
 */
struct m3dBEZIER2 {
  m3dV2 p[4];

  float Speed(float t) const;
  float Length(float t) const;  // arc length from 0 to t (20-point Gauss-Legendre)
  // Appends P0, the subdivision points and P3. tolerances: distance (x),
  // angle (y), cusp angle (z).
  void Flatten(float scale, const m3dV &tolerances, std::vector<m3dV2> &out) const;
};

// Recursive midpoint subdivision: appends the interior points of the
// flattened segment in order (the caller appends the end points).
void m3dBezierSubdivide(const m3dV2 p[4], const m3dBEZIER_PARAMS &params, std::vector<m3dV2> &out, int32_t depth);

// Keys of 6 floats (point, in-handle, out-handle) as one polyline, each
// segment flattened with its share of the total length as its scale.
void m3dFlattenBezierKeys(const float *keys, int32_t keyCount, const m3dV &tolerances, std::vector<m3dV2> &out);
