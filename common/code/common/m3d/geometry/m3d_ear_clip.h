// Triangulation of one planar polygon given as a loop of vertex indices into
// a position array: the loop's normal and ear clipping against it.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// The sum over consecutive loop corners (p, q), the closing pair included,
// of cross(q, p): a loop that turns counter-clockwise as seen by a viewer
// gives a normal pointing away from the viewer. Normalised when its squared
// length is at least 1e-12, else returned as summed (a degenerate loop gives
// a zero or tiny vector).
m3dV m3dLoopNormal(const int32_t *loop, int32_t count, const m3dV *positions);

// Ear clipping of loop (count corners) against normal: writes count - 2
// triangles, three indices each, to out. Each triangle is (previous corner,
// next corner, ear), so triangles wind opposite to their loop. The loop is
// used as scratch: clipped corners are removed from it. False when count is
// below 3 or no ear is left (a self-crossing or collinear loop); out then
// holds the triangles clipped so far.
//
// The scan restarts at the first corner after every clip, which keeps the
// output a function of the loop alone at the cost of O(n^3) tests in the
// worst case; the faces this serves have tens of corners, not thousands.
bool m3dEarClipLoop(const m3dV &normal, int32_t *loop, int32_t count, const m3dV *positions, int32_t *out);
