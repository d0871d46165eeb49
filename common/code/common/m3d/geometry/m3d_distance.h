// Distances and closest points between points, lines, segments, triangles and
// polygon planes, in 2D, in the ground (XZ) plane and in 3D. Several take a
// limit and double as reach tests that write their outputs only on success.
#pragma once

#include "common/m3d/m3d_v.h"

struct m3dPOLYGON3D;

// 2D lines and segments
float m3dDistPointLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b);
float m3dSignedDistPointLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b);
float m3dDistSqPointSegment2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, m3dV2 *closest = nullptr,
                              float *param = nullptr);
float m3dDistPointSegment2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, m3dV2 *closest = nullptr,
                            float *param = nullptr);

// 3D lines and segments
float m3dDistPointLine(const m3dV &p, const m3dV &a, const m3dV &b);
float m3dClosestPointOnLine(const m3dV &p, const m3dV &a, const m3dV &b, m3dV *foot = nullptr);
bool m3dPointSegmentWithin(const m3dV &p, const m3dV &a, const m3dV &b, float limit, float *dist = nullptr,
                           m3dV *closest = nullptr, float *param = nullptr);
float m3dDistPointSegment(const m3dV &p, const m3dV &a, const m3dV &b, m3dV *closest = nullptr);

// Ground plane (x, z only)
bool m3dDistSqPointSegmentXZ(const m3dV &p, const m3dV &a, const m3dV &b, float limitSq, float *outDistSq,
                             m3dV *closest = nullptr);
bool m3dDistPointSegmentXZ(const m3dV &p, const m3dV &a, const m3dV &b, float limit, float *outDist,
                           m3dV *closest = nullptr);

// Lines and segments against each other
float m3dDistLineLine(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1);
bool m3dClosestPointsSegmentSegment(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, float limit,
                                    float *dist = nullptr, m3dV *onP = nullptr, m3dV *onQ = nullptr);

// Triangles and polygon planes
bool m3dClosestPointOnTriangle(const m3dV &p, const m3dV &a, const m3dV &b, const m3dV &c, bool backSide,
                               float limitSq, float *distSq = nullptr, m3dV *closest = nullptr);
bool m3dDistPointTriangle(const m3dV &p, const m3dV &a, const m3dV &b, const m3dV &c, bool backSide, float limit,
                          float *dist, m3dV *closest = nullptr);
float m3dDistPointPolygonPlane(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV *normal = nullptr);
float m3dSignedDistPointPolygonPlane(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV *normal = nullptr);
