// Small solvers and geometric helpers: two-circle intersection and the
// two-bone joint built on it, a limited turn in the ground plane, bisection
// and golden-section searches over a callback, rings of points about an axis,
// a triangle normal, and the stream form of a vector with a float.
#pragma once

#include "common/m3d/m3d_v.h"

class apSTREAM;

// Circle 1 at the origin (radius r1), circle 2 at (cx, cy) (radius r2). True
// with the crossing of larger y (x when cx is near 0); false with the point
// r1 towards the second centre.
bool m3dCircleIntersect2D(float r1, float r2, float cx, float cy, float &outX, float &outY);
// Joint of a two-bone chain from root to target, bending towards the hint.
bool m3dTwoBoneJoint(float len1, float len2, const m3dV &root, const m3dV &target, const m3dV &hint,
                     m3dV &outJoint);
// Turns from towards to about +Y by at most maxDeg; true when it arrived.
bool m3dTurnTowardXZ(const m3dV &from, const m3dV &to, float maxDeg, m3dV &out);

using m3dSCALAR_FN = float (*)(float x, void *user);
// Narrows [a, b] around a sign change of fn to the tolerance; false (nothing
// written) when the ends have the same sign.
bool m3dBisectRoot(m3dSCALAR_FN fn, void *user, float a, float b, float tolerance, float &outLo, float &outHi);
// Narrows [a, b] around a minimum of fn to the tolerance.
void m3dGoldenSectionMin(m3dSCALAR_FN fn, void *user, float a, float b, float tolerance, float &outLo,
                         float &outHi);

// count points on a circle of the radius about the axis through centre.
void m3dRingPoints(const m3dV &centre, const m3dV &axis, float radius, int count, m3dV *outPoints);
// Unit normal (P1 - P0) x (P2 - P1); returns its length before normalising.
float m3dTriangleNormal(const m3dV tri[3], m3dV &out);

void m3dStreamWriteVecFloat(apSTREAM &s, const m3dV &v, float f);
void m3dStreamReadVecFloat(apSTREAM &s, m3dV &v, float &f);
