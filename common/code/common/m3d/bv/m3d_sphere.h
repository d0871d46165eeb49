// m3dSPHERE: the bounding and collision sphere, with ray, sweep, point and
// triangle queries, the plane classification and the bounding sphere of a
// point set. Query results: 0 no contact, 1 contact from outside, 2 the
// query starts inside.
#pragma once

#include "common/m3d/m3d_v.h"

/*
 * m3dSPHERE: centre and radius, sixteen bytes, a plain value. Boxes, oriented
 * boxes, capsules and prisms report their bounds as one.
 */
struct m3dSPHERE {
  m3dV center;
  float radius;

  // Queries
  int RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit = nullptr, float *dist = nullptr) const;
  bool SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact = nullptr,
                   float *dist = nullptr) const;
  int PointQuery(const m3dV &p, float limit, m3dV *surface = nullptr, float *dist = nullptr) const;
  int TriangleQuery(const m3dV &a, const m3dV &b, const m3dV &c, m3dV *point = nullptr,
                    float *dist = nullptr) const;
  // -1 wholly in front of the plane (point, unit normal), 1 wholly behind, 0 crossing or touching.
  int ClassifyPlane(const m3dV &planePoint, const m3dV &n) const;

  // Comparison and copy
  bool NearlyEqual(const m3dSPHERE &o) const;
  void Copy(const m3dSPHERE &o) { *this = o; }
};
static_assert(sizeof(m3dSPHERE) == 16, "spheres stream as four floats");

// 1 with the ray parameter (in units of d) of the first crossing ahead, 0 on a miss.
int m3dRaySphereParam(const m3dSPHERE &s, const m3dV &o, const m3dV &d, float &t);
// A fast bounding sphere: the midpoint of the farthest pair, grown to cover
// every point plus 0.0001. Not the minimal sphere. count >= 1.
void m3dSphereFromPoints(m3dSPHERE &out, const m3dV *points, int count);
// The first pair (in scan order) farthest apart; (0, 0) for one point.
void m3dFarthestPair(const m3dV *points, int count, int &i, int &j);
