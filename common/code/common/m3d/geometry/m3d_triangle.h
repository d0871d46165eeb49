// Triangle helpers: areas, normals, barycentric coordinates and containment,
// for triangles given as corners or as the first three vertices of a polygon.
// Barycentric (u, v) describe P = V0 + u (V1 - V0) + v (V2 - V0).
#pragma once

#include "common/m3d/geometry/m3d_polygon.h"

// Areas
float m3dTriangle3DArea(const m3dPOLYGON3D &tri);
float m3dTriangleAreaSq(const m3dV &a, const m3dV &b, const m3dV &c);
float m3dTriangle2DAreaSq(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c);

// Barycentric coordinates and back
void m3dTriangle2DBarycentric(const m3dTRIANGLE2D &tri, const m3dV2 &p, float &u, float &v);
void m3dPolygon2DBarycentric(const m3dPOLYGON2D &tri, const m3dV2 &p, float &u, float &v);
void m3dTriangle2DFromBarycentric(const m3dTRIANGLE2D &tri, float u, float v, m3dV2 &out);
void m3dPolygon2DFromBarycentric(const m3dPOLYGON2D &tri, float u, float v, m3dV2 &out);
void m3dTriangle3DBarycentric(const m3dTRIANGLE3D &tri, const m3dV &p, float &u, float &v);
void m3dPolygon3DBarycentric(const m3dPOLYGON3D &tri, const m3dV &p, float &u, float &v);
void m3dTriangle3DFromBarycentric(const m3dTRIANGLE3D &tri, float u, float v, m3dV &out);
void m3dPolygon3DFromBarycentric(const m3dPOLYGON3D &tri, float u, float v, m3dV &out);

// Normals of corners A, B, C: (B - A) x (C - B)
m3dV &m3dTriangleUnitNormal(const m3dV &a, const m3dV &b, const m3dV &c, m3dV &out);
m3dV &m3dTriangleCross(const m3dV &a, const m3dV &b, const m3dV &c, m3dV &out);
bool m3dTriangle3DNormalSafe(const m3dTRIANGLE3D &tri, m3dV &out);
bool m3dPolygon3DNormalSafe(const m3dPOLYGON3D &poly, m3dV &out);

// Containment: u >= -tol, v >= -tol, u + v <= 1 + tol
bool m3dPointInTriangle2D(const m3dTRIANGLE2D &tri, const m3dV2 &p, float tol);
