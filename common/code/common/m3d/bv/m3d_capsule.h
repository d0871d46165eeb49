// m3dCAPSULE: the swept-sphere volume (a segment with a radius), with point,
// ray, swept-sphere and triangle queries, its bounding sphere and its frame.
// Query results: 0 no contact, 1 contact from outside, 2 starts inside.
#pragma once

#include "common/m3d/m3d_v.h"

struct m3dMATRIX;
struct m3dSPHERE;

/*
 * m3dCAPSULE: axis ends p0, p1 and a radius, 28 bytes. A radius of -1 marks
 * an unset capsule (the default initialisation writes only the radius), which
 * reports every point outside.
 */
struct m3dCAPSULE {
  m3dV p0;
  m3dV p1;
  float radius = -1.0f;

  void Init() { radius = -1.0f; }
  void Set(const m3dV &a, const m3dV &b, float r) {
    p0 = a;
    p1 = b;
    radius = r;
  }

  // Queries (d is a unit direction)
  bool IsPointInside(const m3dV &p) const;
  int PointQuery(const m3dV &p, float limit, m3dV *surface = nullptr, float *dist = nullptr) const;
  int RayCast(const m3dV &o, const m3dV &d, float len, m3dV *contact = nullptr, float *dist = nullptr) const;
  bool SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact = nullptr,
                   float *dist = nullptr) const;

  // Measures
  m3dV GetCenter() const;
  float GetLength() const;  // caps included
  void GetBoundingSphere(m3dSPHERE &out) const;
  void GetBoxSize(m3dV &out) const;
  // Frame with the axis as Z and the centre as translation; with GetBoxSize
  // it describes the capsule's oriented bounding box.
  void GetMatrix(m3dMATRIX &out) const;
};
static_assert(sizeof(m3dCAPSULE) == 28, "capsules are stored as seven floats");

int m3dCapsuleTriangleQuery(const m3dCAPSULE &c, const m3dV &a, const m3dV &b, const m3dV &tc, m3dV *point = nullptr,
                            float *dist = nullptr);
