// Fixed-capacity polygon records (2D and 3D), the 2D rectangle, the triangle
// records, and the measures and tests on them: normals, areas, centroids,
// bounds, winding, duplicate removal, point-in-polygon and closest points.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// Room for twenty vertices: box and prism faces, footprints, triangles and
// clip results all fit. Vertices run around the outline; the last connects
// back to the first. Valid counts are 0 to 20.
constexpr int m3dPOLYGON_MAX_VERTS = 20;

// A 3D polygon: a signed 32-bit count followed by the vertices (244 bytes;
// arrays of these, such as the six faces of a box, keep that stride).
struct m3dPOLYGON3D {
  int32_t count;
  m3dV verts[m3dPOLYGON_MAX_VERTS];
};
static_assert(sizeof(m3dPOLYGON3D) == 244, "polygon records are stored with this stride");

// A 2D polygon; as a top view of a 3D one its x and y hold the 3D x and z.
struct m3dPOLYGON2D {
  int32_t count;
  m3dV2 verts[m3dPOLYGON_MAX_VERTS];
};
static_assert(sizeof(m3dPOLYGON2D) == 164, "polygon records are stored with this stride");

// A 2D rectangle; empty when either side is shorter than 1e-6.
struct m3dRECT2D {
  float minX, minY, maxX, maxY;
};

// Triangles as three corners in order.
struct m3dTRIANGLE2D {
  m3dV2 v[3];
};
struct m3dTRIANGLE3D {
  m3dV v[3];
};

// Rectangles and side tests
void m3dRect2DAnchor(m3dRECT2D &out, const m3dRECT2D &parent, const m3dRECT2D &offsets);
void m3dRect2DAddPoint(m3dRECT2D &rect, float x, float y);
void m3dRect2DAddRect(m3dRECT2D &rect, const m3dRECT2D &other);
bool m3dRect2DOverlaps(const m3dRECT2D &r, const m3dRECT2D &o);
int m3dSideOfLine2D(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, float tol);
int m3dSideOfLine2DFar(const m3dV2 &p, const m3dV2 &a, const m3dV2 &b, float dist);
int m3dSideOfLineXZ(const m3dV &a, const m3dV &b, const m3dV &c, float tol);
int m3dSideOfLineYZ(const m3dV &a, const m3dV &b, const m3dV &c, float tol);
bool m3dCollinear2D(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c, float tol);

// Normals, areas, centroids, perimeters, bounds
m3dV &m3dPolygon3DNormal(const m3dPOLYGON3D &poly, m3dV &out);
m3dV &m3dPolygon3DCross(const m3dPOLYGON3D &poly, m3dV &out);
float m3dPolygon3DArea(const m3dPOLYGON3D &poly);
float m3dPolygon2DArea(const m3dPOLYGON2D &poly);
m3dV &m3dPolygon3DCentroid(const m3dPOLYGON3D &poly, m3dV &out);
m3dV2 &m3dPolygon2DCentroid(const m3dPOLYGON2D &poly, m3dV2 &out);
float m3dPolygon3DPerimeter(const m3dPOLYGON3D &poly);
float m3dPolygon2DPerimeter(const m3dPOLYGON2D &poly);
float m3dPolygon2DDiameter(const m3dPOLYGON2D &poly, m3dV2 *outA = nullptr, m3dV2 *outB = nullptr);
void m3dPolygon3DBounds(const m3dPOLYGON3D &poly, m3dV &outMin, m3dV &outMax);
void m3dPolygon2DBounds(const m3dPOLYGON2D &poly, m3dV2 &outMin, m3dV2 &outMax);

// Edges, comparisons, conversions
void m3dPolygon3DGetEdge(const m3dPOLYGON3D &poly, int k, m3dV &outStart, m3dV &outEnd);
bool m3dPolygon3DEqual(const m3dPOLYGON3D &a, const m3dPOLYGON3D &b, float tol);
bool m3dPolygon2DEqual(const m3dPOLYGON2D &a, const m3dPOLYGON2D &b, float tol);
int m3dPolygon3DToXY(const m3dPOLYGON3D &src, m3dPOLYGON2D &out);
int m3dPolygon3DToXZ(const m3dPOLYGON3D &src, m3dPOLYGON2D &out);
int m3dPolygon3DToYZ(const m3dPOLYGON3D &src, m3dPOLYGON2D &out);
void m3dPolygon2DToXY(const m3dPOLYGON2D &src, m3dPOLYGON3D &out);
void m3dPolygon2DToXZ(const m3dPOLYGON2D &src, m3dPOLYGON3D &out);
void m3dPolygon2DToYZ(const m3dPOLYGON2D &src, m3dPOLYGON3D &out);

// Winding and clean-up
void m3dPolygon3DReverse(m3dPOLYGON3D &poly);
void m3dPolygon2DReverse(m3dPOLYGON2D &poly);
bool m3dPolygon2DMakeClockwise(m3dPOLYGON2D &poly);
bool m3dPolygon2DIsConvexClockwise(const m3dPOLYGON2D &poly);
bool m3dPolygon3DRemoveDuplicates(m3dPOLYGON3D &poly);
bool m3dPolygon2DRemoveDuplicates(m3dPOLYGON2D &poly);

// Point in polygon (convex outlines; the boundary counts as inside)
bool m3dPointInConvexPolygon2D(const m3dPOLYGON2D &poly, const m3dV2 &p, float tol);
bool m3dPointInPolygonXZ(const m3dPOLYGON3D &poly, const m3dV &p, float tol);
bool m3dPointInPolygon3D(const m3dPOLYGON3D &poly, const m3dV &p, const m3dV *normal, float tol);

// Closest points
float m3dClosestPointOnPolygon2D(const m3dV2 &p, const m3dPOLYGON2D &poly, m3dV2 *out = nullptr);
float m3dClosestPointOnTriangle2D(const m3dV2 &p, const m3dV2 tri[3], m3dV2 *out = nullptr);
bool m3dClosestPointOnPolygon3D(const m3dV &p, const m3dPOLYGON3D &poly, const m3dV &n, bool bothSides,
                                m3dV *out, float *outDist, float limit);
bool m3dPointNearPolygonXZ(const m3dPOLYGON3D &poly, const m3dV &p, float dist);

// Polygon counts come from callers and from clip results: a count outside
// 0..20 would walk past the record, so every routine here reads at most
// m3dPOLYGON_MAX_VERTS vertices and treats a negative count as empty.
inline int m3dPolygonCount(int32_t count) {
  return count < 0 ? 0 : (count > m3dPOLYGON_MAX_VERTS ? m3dPOLYGON_MAX_VERTS : count);
}
