// 2D geometry helpers of the curve and polygon code: clipping a polygon to a
// rectangle, the hull and minimum-area rectangle over point lists, and a few
// scalar and vector helpers.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

struct m3dMATRIX;
class psVALUE;

// Side flags of the clipper, applied in the order 1, 8, 4, 2.
enum : int32_t {
  m3dCLIP_MIN_X = 1,
  m3dCLIP_MAX_Y = 2,
  m3dCLIP_MAX_X = 4,
  m3dCLIP_MIN_Y = 8,
};

// Clips to the rectangle spanned by two corners, over the sides in flags
// (sideCount of them taken, in the order min x, min y, max x, max y).
// -1 nothing cut (the polygon copied), 0 clipped, 1 fewer than 3 vertices.
// Scratch polygons grow as needed, so a stage may emit any number of vertices.
int32_t m3dClipPolygonToRect(const dsARRAY<m3dV2> &polygon, const m3dV2 &cornerA, const m3dV2 &cornerB, int32_t flags,
                             int32_t sideCount, dsARRAY<m3dV2> &out);
// The hull, counter-clockwise for y up, without collinear points; points are
// sorted in place. One point gives an empty hull, two points both.
void m3dConvexHull2D(dsARRAY<m3dV2> &points, dsARRAY<m3dV2> &out);
// The smallest span product over the hull's edge directions, with its spans
// and axes (edge direction, then its perpendicular).
float m3dMinAreaRect2D(const dsARRAY<m3dV2> &hull, float spans[2], m3dV2 axes[2]);
// Unit length in place; false (unchanged) for a zero vector.
bool m3dNormalise2D(m3dV2 &v);
// The value at key e on the line through (c, a) and (d, b).
float m3dRemap(float a, float b, float c, float d, float e);
// Signed distance of point from the plane, and its projection into out.
float m3dProjectOnPlane(const m3dV &planePoint, const m3dV &unitNormal, const m3dV &point, m3dV &out);
// 0 .. n-1 in random order from the global generator; false for n < 0.
bool m3dRandomPermutation(dsARRAY<int32_t> &out, int32_t n);
// Length of (v rotated by the matrix's rotation rows) * scale, and its
// direction (v itself when the rotated vector is shorter than 1e-6).
float m3dTransformDirLength(const m3dMATRIX &m, const m3dV &v, float scale, m3dV &outDir);
void m3dTransformPoints(const dsARRAY<m3dV> &points, dsARRAY<m3dV> &out, const m3dMATRIX &m);
// Each value in its float form; stops at the first that does not convert.
bool m3dV3FromValues(const psVALUE &x, const psVALUE &y, const psVALUE &z, m3dV &out);
// x brought into [lo, hi) by whole steps of the range (y passed through); a
// range narrower than 1e-6 gives lo. Step counts beyond the int32 range are
// used unrounded, as float floor would lose them anyway.
m3dV2 m3dWrapToRange(const m3dV2 &p, float lo, float hi);
