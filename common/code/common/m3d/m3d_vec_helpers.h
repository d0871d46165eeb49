// Free vector helpers of the math library: signed angles, turning by a range,
// array normalisation, decomposition in a two-vector basis, perpendiculars,
// reflections, spherical angles, nearest points and small projections.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// Signed angles (degrees)
float m3dSignedAngleDeg(const m3dV &n, const m3dV &a, const m3dV &b);  // sign of n . (a x b)
float m3dSignedAngleXZDeg(const m3dV &a, const m3dV &b);
float m3dCosAngleXZ(const m3dV &a, const m3dV &b);
float m3dSignedAngleXYDeg(const m3dV &a, const m3dV &b);
float m3dSignedAngleYZDeg(const m3dV &a, const m3dV &b);
float m3dSignedAngle2DDeg(const m3dV2 &a, const m3dV2 &b);
float m3dSignedAngleInPlaneDeg(const m3dV &a, const m3dV &b, const m3dV &n);
// The in-plane angle with its inputs checked: false (out unwritten) for a
// non-unit axis or a vector (nearly) parallel to it.
bool m3dSignedAngleAroundAxisDeg(const m3dV &a, const m3dV &b, const m3dV &n, float &out);
// Angle of R about the line through P along unit D, from the half-plane of Q.
float m3dAngleAroundLineDeg(const m3dV &p, const m3dV &d, const m3dV &q, const m3dV &r);

// Turns a towards b by the angle t maps to over [ra -> 0, rb -> angle(a, b)].
void m3dRotateTowardsByRange(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out);

// Limits and arrays
void m3dClampLength(m3dV &out, const m3dV &v, float limit);
void m3dClampComponents(m3dV &out, const m3dV &v, float limit);
void m3dNormalizeArray(int32_t count, m3dV *array);      // degenerate -> (0, 1, 0)
void m3dNormalizeArraySafe(int32_t count, m3dV *array);  // degenerate left alone

// Bases: c = s a + t b
void m3dDecompose2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, float &s, float &t);  // unguarded
void m3dDecompose(const m3dV &a, const m3dV &b, const m3dV &c, float &s, float &t);
bool m3dDecomposeXZ(const m3dV &a, const m3dV &b, const m3dV &c, float &s, float &t);
void m3dPerpendicular2D(const m3dV2 &v, m3dV2 &out);  // unit, turned +90 degrees; (0, 0) when degenerate

// Reflections across a plane (unit normal n)
void m3dReflectPoint(const m3dV &o, const m3dV &n, const m3dV &p, m3dV &out);
void m3dReflectVector(const m3dV &n, const m3dV &v, m3dV &out);

// Spherical angles in radians: polar from +Y, azimuth from +X towards +Z.
void m3dDirToSpherical(const m3dV &v, float &polar, float &azimuth);
void m3dSphericalToDir(float radius, float polar, float azimuth, m3dV &out);

// Index of the strictly nearest point closer than 2,000,000, or -1.
int32_t m3dFindNearestPoint(int32_t count, const m3dV *array, const m3dV &p);

// Turns the point's offset from centre about the unit axis (right-hand rule),
// with sine and cosine from a table of 32,768 steps per turn.
void m3dRotatePointAroundAxisDeg(const m3dV &centre, const m3dV &axis, float deg, const m3dV &p, m3dV &out);

// (pitch, yaw) in degrees that separate direction a from direction b.
struct m3dPITCH_YAW {
  float pitch, yaw;
};
m3dPITCH_YAW m3dPitchYawBetweenDeg(const m3dV &a, const m3dV &b);

// Projects p onto the plane through v with unit normal n; returns the signed
// distance (p - v) . n.
float m3dProjectPointOnPlane(const m3dV &v, const m3dV &n, const m3dV &p, m3dV &out);
// Value between A (at range end a) and B (at b); the mean for a near-empty range.
float m3dLerpByRangeScalar(float va, float vb, float a, float b, float t);

// Point order: -1, 0 or 1 by x, then y, then z. An unordered (NaN) pair of x
// or y falls through to the next component; an unordered z pair gives -1.
int32_t m3dComparePoints(const m3dV &a, const m3dV &b);
