// Intersections of lines and segments (2D, ground plane, 3D), rays against
// planes, triangles and upright prisms, the line of two planes, segments
// against planes and convex polygons, and the side of a point set relative to
// a plane. Outputs are written only as each routine states.
#pragma once

#include "common/m3d/m3d_v.h"

struct m3dPOLYGON2D;
struct m3dPOLYGON3D;

// Lines and segments in 2D and in XZ (points written in XZ carry y = 0)
bool m3dIntersectLines2D(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &q0, const m3dV2 &q1, m3dV2 &out);
bool m3dIntersectSegments2D(const m3dV2 &a0, const m3dV2 &a1, const m3dV2 &b0, const m3dV2 &b1, m3dV2 &out);
bool m3dIntersectLineSegment2D(const m3dV2 &a0, const m3dV2 &a1, const m3dV2 &b0, const m3dV2 &b1, m3dV2 &out);
bool m3dIntersectLinesXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV *out = nullptr);
bool m3dIntersectSegmentsXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV *out = nullptr);
bool m3dIntersectLineSegmentXZ(const m3dV &a0, const m3dV &a1, const m3dV &b0, const m3dV &b1, m3dV &out);

// Lines in 3D
bool m3dIntersectLines3D(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out, float tol);
bool m3dIntersectLinesChecked(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out);
bool m3dIntersectLineSegment3D(const m3dV &p0, const m3dV &p1, const m3dV &q0, const m3dV &q1, m3dV &out);
bool m3dDropOntoPlane(const m3dV &p, const m3dV &planePoint, const m3dV &n, m3dV *out = nullptr);

// Rays (the direction need not be unit; t is in units of it)
bool m3dRayPlaneFront(const m3dV &o, const m3dV &d, const m3dV &planePoint, const m3dV &n, m3dV *out = nullptr,
                      float *t = nullptr);
bool m3dRayPlane(const m3dV &o, const m3dV &d, const m3dV &planePoint, const m3dV &n, m3dV *out = nullptr,
                 float *t = nullptr);
bool m3dRayPolygonPlaneFront(const m3dV &o, const m3dV &d, const m3dPOLYGON3D &poly, m3dV *out = nullptr,
                             const m3dV *normal = nullptr, float *t = nullptr);
bool m3dRayTriangleFront(const m3dV &o, const m3dV &d, const m3dV &v0, const m3dV &v1, const m3dV &v2, float &t);
bool m3dRayTriangle(const m3dV &o, const m3dV &d, const m3dV &v0, const m3dV &v1, const m3dV &v2, float &t,
                    int &backSide);
bool m3dRayPrism(const m3dV &o, const m3dV &d, const m3dPOLYGON2D &outline, float bottom, float top, float &dist);

// Planes, segments and polygons
bool m3dIntersectPlanes(const m3dV &p1, const m3dV &n1, const m3dV &p2, const m3dV &n2, m3dV &outPoint,
                        m3dV &outDir);
bool m3dIntersectSegmentPlane(const m3dV &a, const m3dV &b, const m3dV &planePoint, const m3dV &n,
                              m3dV *out = nullptr);
bool m3dIntersectSegmentPolygon(const m3dV &a, const m3dV &b, const m3dPOLYGON3D &poly, const m3dV &n,
                                m3dV *out = nullptr);
bool m3dSegmentPlaneClosest(const m3dV &a, const m3dV &b, const m3dV &planePoint, const m3dV &n, m3dV &outSeg,
                            m3dV &outPlane, float &outDist, float limit);
bool m3dSegmentPolygonClosest(const m3dV &a, const m3dV &b, const m3dPOLYGON3D &poly, const m3dV &n, m3dV &outSeg,
                              m3dV &outPoly, float &outDist, int &outEdge, float limit);

// -1 all in front (or on the plane), 1 all behind (or no points), 0 both.
int m3dClassifyPointsPlane(const m3dV &o, const m3dV &n, int count, const m3dV *points);

// Whether segments a-b and c-d meet (touching counts); no point is computed,
// so collinear overlaps are true as well.
bool m3dSegmentsIntersect2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, const m3dV2 &d);

// Where a box lies, along n, against the face that four edge directions
// reach from an apex in distance (the nearest of the four to the apex): 1
// wholly on the apex's side of it, -1 wholly past it (also when the test does
// not apply: n shorter than 0.001, or edges on both sides of n), 0 crossing.
int32_t m3dClassifyBoxInSlab(const m3dV &n, const m3dV &centre, const m3dV halfAxes[3], const m3dV &apex,
                             const m3dV edges[4], float distance);
