// Clipping of polygon records against a directed line, a convex polygon, an
// axis-aligned rectangle, a plane and a height, and of segments against a
// rectangle and a height range. Every clipper answers 1 (nothing left),
// -1 (nothing cut: the output is a copy) or 0 (cut: the output is clipped).
#pragma once

#include "common/m3d/geometry/m3d_polygon.h"

// Outcomes shared by the clippers.
enum {
  m3dCLIP_CUT = 0,
  m3dCLIP_OUTSIDE = 1,
  m3dCLIP_UNCUT = -1,
};

// Rectangles are given as a polygon record whose vertices 0 and 2 are
// opposite corners. Convex clip polygons are clockwise: the inside is right of
// each edge. A clip pass adds at most one vertex; a result that would not fit
// the 20-vertex record reports 1 rather than writing past it.
int m3dClipPolygon2DByEdge(const m3dPOLYGON2D &subject, const m3dV2 &a, const m3dV2 &b, m3dPOLYGON2D &out);
int m3dClipPolygon2DByConvex(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &clip, m3dPOLYGON2D &out);
int m3dClipPolygon2DToRect(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &rect, m3dPOLYGON2D &out);
int m3dClipTriangle2DToRect(const m3dV2 tri[3], const m3dPOLYGON2D &rect, m3dPOLYGON2D &out);
int m3dClipSegment2DToRect(const m3dV2 &p, const m3dV2 &q, const m3dPOLYGON2D &rect, m3dV2 &outP, m3dV2 &outQ);
int m3dClipSegment2DToRectPersp(const m3dV &p, const m3dV &q, const m3dPOLYGON2D &rect, m3dV &outP, m3dV &outQ);
int m3dClipPolygon3DByPlane(const m3dPOLYGON3D &subject, const m3dV *planePoint, const m3dV &n, m3dPOLYGON3D &out);
int m3dClipPolygon3DAboveZ(const m3dPOLYGON3D &subject, float h, m3dPOLYGON3D &out);
int m3dClipPolygon3DBelowZ(const m3dPOLYGON3D &subject, float h, m3dPOLYGON3D &out);
int m3dClipSegmentToZRange(m3dV &p, m3dV &q, float a, float b);

// The rectangle passes behind the rectangle clip: one pass per flagged side
// (1 left, 8 bottom, 4 right, 2 top, in that order). Returns false when a
// pass leaves fewer than three vertices.
bool m3dClipPolygon2DToRectSides(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &rect, m3dPOLYGON2D &out,
                                 int sideFlags, int sideCount, bool *cut = nullptr);
