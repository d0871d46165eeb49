// m3dFOOTPRINT: a vertical prism, a convex outline in the ground plane (x, z)
// extruded between two heights; fitted to points as a rectangle turned about
// the vertical axis, with point, ray and face queries and conversions to a
// frame and to an oriented box. Most operations read the outline as a
// rectangle: its first four vertices.
#pragma once

#include "common/m3d/geometry/m3d_polygon.h"

struct m3dMATRIX;
struct m3dOBB;
struct m3dSPHERE;

/*
 * m3dFOOTPRINT: the outline (count and vertices; vertex x is the scene x,
 * vertex y the scene z), then yMin and yMax; 172 bytes. Every corner turns
 * clockwise seen from above. Corners 0..3 are the vertices at yMin, 4..7 at
 * yMax; faces 0..3 are the sides V0-V1 .. V3-V0, 4 the bottom, 5 the top.
 */
struct m3dFOOTPRINT : m3dPOLYGON2D {
  float yMin;
  float yMax;

  // Construction
  void FitToPoints(const m3dV *points, int count);
  void SetRotatedRect(float deg, float uMin, float uMax, float vMin, float vMax);
  // Returns true unless a negative margin shrinks a side below zero length;
  // an invalid result is logged ("Invalid prism") and kept.
  bool Expand(const m3dV &pos, const m3dV &neg);
  bool ExpandUniform(float m) { return Expand(m3dV{m, m, m}, m3dV{m, m, m}); }
  bool ExpandXYZ(const m3dV &m) { return Expand(m, m); }

  // Tests and measures
  bool IsValidRect() const;
  bool IsPointInside(const m3dV &p) const;
  m3dV GetCenter() const;
  void GetBoundingSphere(m3dSPHERE &out) const;
  bool IsInsideSphere(const m3dSPHERE &s) const;
  void GetCorners(m3dV out[8]) const;
  void GetFace(int k, m3dPOLYGON3D &out) const;
  void GetFaces(m3dPOLYGON3D out[6]) const;
  int ClassifyPlane(const m3dV &planePoint, const m3dV &n) const;

  // Frames
  void GetGlobalToLocal(m3dMATRIX &out) const;
  bool GetLocalToGlobal(m3dMATRIX &out) const;
  void GetOBB(m3dOBB &out) const;

  // Queries: 2 inside, 1 contact, 0 none
  int PointQuery(const m3dV &p, float limit, float *dist = nullptr, m3dV *closest = nullptr,
                 int *face = nullptr) const;
  int RayCast(const m3dV &o, const m3dV &d, m3dV *hit = nullptr, float *dist = nullptr, int *face = nullptr) const;
  int SegmentHitsFace(const m3dV &o, const m3dV &d, float len, float limit, int *face = nullptr,
                      float *dist = nullptr, m3dV *point = nullptr) const;
};
static_assert(sizeof(m3dFOOTPRINT) == 172, "prism records are stored with this size");

// Extents of the points in axes turned by deg about y; returns the sum of
// the two widths (a single point is widened by 0.1 on each side).
float m3dFootprintRotatedExtents(const m3dFOOTPRINT &prism, const m3dV *points, int count, float deg, float &uMin,
                                 float &uMax, float &vMin, float &vMax);
