// Small tests over polygons and point sets: point-in-polygon in the coordinate
// planes, closest points on a ground-plane outline, circle and segment tests
// against outlines, the side of a point set relative to a plane, the 2D convex
// hull of up to 100 points and a principal frame of a point cloud.
#pragma once

#include "common/m3d/geometry/m3d_polygon.h"

// Point in a convex polygon projected on XY or YZ; the tolerance is on twice
// the signed triangle area, not on a distance.
bool m3dPointInPolygonXY(const m3dPOLYGON3D &poly, const m3dV &p, float tol);
bool m3dPointInPolygonYZ(const m3dPOLYGON3D &poly, const m3dV &p, float tol);
// Point in a convex 2D outline, with points within `dist` of an edge's line
// counted as on it.
bool m3dPointInPolygon2D(const m3dV2 *points, int count, const m3dV2 &p, float dist);

// Ground-plane outline queries
float m3dClosestPointOnOutlineXZ(const m3dPOLYGON3D &poly, const m3dV &p, m3dV *outPoint = nullptr,
                                 float *outDistSq = nullptr);
float m3dClosestPointToPolygonXZ(const m3dV &p, const m3dPOLYGON3D &poly, m3dV *outPoint = nullptr,
                                 float *outDist = nullptr);
bool m3dPolygonTouchesCircleXZ(const m3dPOLYGON3D &poly, const m3dV &centre, float radius);
bool m3dSegmentCrossesPolygon2D(const m3dPOLYGON2D &poly, const m3dV2 &a, const m3dV2 &b,
                                m3dV2 *outPoint = nullptr);

// +1 when some points lie strictly in front and none strictly behind, -1 when
// none lies strictly in front (also for no points), 0 when both occur.
int m3dPointsSideOfPlane(const m3dV *points, int count, const m3dV &normal, const m3dV &pointOnPlane);

// Convex hull of 2D points, counter-clockwise from the leftmost point (the
// higher one on a tie). Returns the hull's vertex count, -1 when all points
// are collinear, 0 for more than 100 points (output untouched). Fewer than
// three points are copied through.
constexpr int m3dHULL2D_MAX_POINTS = 100;
int m3dConvexHull2D(int count, const m3dV2 *points, m3dV2 *outPoints);

// Principal frame of a point cloud: axis 1 along the widest pair, axis 2
// towards the point farthest from that line, axis 3 = axis 1 x axis 2.
// False (with the coordinate axes) for fewer than two points or a cloud with
// no width; the axes are then still an orthonormal frame.
bool m3dPrincipalFrame(int count, const m3dV *points, m3dV &outAxis2, m3dV &outAxis3, m3dV &outAxis1);
