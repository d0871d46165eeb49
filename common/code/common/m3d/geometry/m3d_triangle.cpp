// Triangle areas, normals, barycentric coordinates and containment.
#include "common/m3d/geometry/m3d_triangle.h"

#include <cmath>

#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/m3d_vec_helpers.h"

using namespace m3dg;

float m3dTriangle3DArea(const m3dPOLYGON3D &t) {
  return 0.5f * Len(Cross(Sub(t.verts[1], t.verts[0]), Sub(t.verts[2], t.verts[0])));
}

float m3dTriangleAreaSq(const m3dV &a, const m3dV &b, const m3dV &c) {
  return 0.25f * LenSq(Cross(Sub(b, a), Sub(c, a)));
}

float m3dTriangle2DAreaSq(const m3dV2 &a, const m3dV2 &b, const m3dV2 &c) {
  float k = Cross2(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
  return 0.25f * k * k;
}

// ---------------------------------------------------------------------------
// Barycentric coordinates
// ---------------------------------------------------------------------------

static void Bary2D(const m3dV2 *v, const m3dV2 &p, float &u, float &w) {
  float e1x = v[1].x - v[0].x, e1y = v[1].y - v[0].y;
  float e2x = v[2].x - v[0].x, e2y = v[2].y - v[0].y;
  float px = p.x - v[0].x, py = p.y - v[0].y;
  float k = 1.0f / Cross2(e1x, e1y, e2x, e2y);
  u = Cross2(px, py, e2x, e2y) * k;
  w = Cross2(e1x, e1y, px, py) * k;
}

void m3dTriangle2DBarycentric(const m3dTRIANGLE2D &t, const m3dV2 &p, float &u, float &v) { Bary2D(t.v, p, u, v); }
void m3dPolygon2DBarycentric(const m3dPOLYGON2D &t, const m3dV2 &p, float &u, float &v) {
  Bary2D(t.verts, p, u, v);
}

static void FromBary2D(const m3dV2 *v, float u, float w, m3dV2 &out) {
  out = m3dV2{v[0].x + u * (v[1].x - v[0].x) + w * (v[2].x - v[0].x),
              v[0].y + u * (v[1].y - v[0].y) + w * (v[2].y - v[0].y)};
}
void m3dTriangle2DFromBarycentric(const m3dTRIANGLE2D &t, float u, float v, m3dV2 &out) {
  FromBary2D(t.v, u, v, out);
}
void m3dPolygon2DFromBarycentric(const m3dPOLYGON2D &t, float u, float v, m3dV2 &out) {
  FromBary2D(t.verts, u, v, out);
}

static void Bary3D(const m3dV *v, const m3dV &p, float &u, float &w) {
  m3dDecompose(Sub(v[1], v[0]), Sub(v[2], v[0]), Sub(p, v[0]), u, w);
}
void m3dTriangle3DBarycentric(const m3dTRIANGLE3D &t, const m3dV &p, float &u, float &v) { Bary3D(t.v, p, u, v); }
void m3dPolygon3DBarycentric(const m3dPOLYGON3D &t, const m3dV &p, float &u, float &v) {
  Bary3D(t.verts, p, u, v);
}

static void FromBary3D(const m3dV *v, float u, float w, m3dV &out) {
  out = Add(v[0], Add(Mul(Sub(v[1], v[0]), u), Mul(Sub(v[2], v[0]), w)));
}
void m3dTriangle3DFromBarycentric(const m3dTRIANGLE3D &t, float u, float v, m3dV &out) {
  FromBary3D(t.v, u, v, out);
}
void m3dPolygon3DFromBarycentric(const m3dPOLYGON3D &t, float u, float v, m3dV &out) {
  FromBary3D(t.verts, u, v, out);
}

// ---------------------------------------------------------------------------
// Normals and containment
// ---------------------------------------------------------------------------

m3dV &m3dTriangleCross(const m3dV &a, const m3dV &b, const m3dV &c, m3dV &out) {
  out = Cross(Sub(b, a), Sub(c, b));
  return out;
}

m3dV &m3dTriangleUnitNormal(const m3dV &a, const m3dV &b, const m3dV &c, m3dV &out) {
  m3dTriangleCross(a, b, c, out);
  Normalize(out);
  return out;
}

bool m3dTriangle3DNormalSafe(const m3dTRIANGLE3D &t, m3dV &out) {
  m3dTriangleCross(t.v[0], t.v[1], t.v[2], out);
  return NormalizeSafe(out);
}

bool m3dPolygon3DNormalSafe(const m3dPOLYGON3D &p, m3dV &out) {
  m3dTriangleCross(p.verts[0], p.verts[1], p.verts[2], out);
  return NormalizeSafe(out);
}

bool m3dPointInTriangle2D(const m3dTRIANGLE2D &t, const m3dV2 &p, float tol) {
  float u, v;
  Bary2D(t.v, p, u, v);
  return u >= -tol && v >= -tol && u + v <= 1.0f + tol;
}
