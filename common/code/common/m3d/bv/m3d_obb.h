// m3dOBB: the oriented bounding box, stored by a corner, three unit axes and
// three full side lengths, with its construction, conversion, parts,
// measures, containment and overlap tests, point and ray queries and fitting.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dBOX;
struct m3dMATRIX;
struct m3dPOLYGON3D;
struct m3dSPHERE;
class apSTREAM;

/*
 * m3dOBB: the set org + a vx + b vy + c vz with 0 <= a <= size.x,
 * 0 <= b <= size.y, 0 <= c <= size.z; 60 bytes, a plain value. `org` is a
 * corner, not the centre. Corners and faces follow the m3dBOX numbering in
 * local axes. An "unset" box (InitAxes) has org at the 888.888 sentinel and
 * zero size: code that accumulates into it tests the surface area instead of
 * the sentinel. Point and ray queries run in the box's local space.
 */
struct m3dOBB {
  m3dV org;
  m3dV vx;
  m3dV vy;
  m3dV vz;
  m3dV size;

  // Construction and conversion
  void Set(const m3dV &o, const m3dV &x, const m3dV &y, const m3dV &z, const m3dV &s);
  void FromMatrix(const m3dMATRIX &m, float sx, float sy, float sz);
  void InitAxes(const m3dV &x, const m3dV &y, const m3dV *z = nullptr);
  void TransformTo(const m3dMATRIX &m, m3dOBB &out) const;
  void Transform(const m3dMATRIX &m) { TransformTo(m, *this); }
  void GetBox(m3dBOX &out) const;
  void GetLocalBox(m3dBOX &out) const;

  // Parts and measures
  m3dV GetCenter() const;
  void GetCorners(m3dV out[8]) const;
  // Global-to-local (required), local-to-global and the local box (optional).
  void GetFrames(m3dMATRIX &toLocal, m3dMATRIX *toGlobal = nullptr, m3dBOX *localBox = nullptr) const;
  void GetFace(int k, m3dV *normal, m3dPOLYGON3D *poly) const;
  void GetFaces(m3dPOLYGON3D out[6]) const;
  m3dV GetFaceCenter(int k) const;
  void GetBoundingSphere(m3dSPHERE &out) const;
  float GetVolume() const;
  float GetProjectedExtent(const m3dV &d) const;
  float GetSurfaceArea() const;

  // Modification
  void Expand(float m);
  void ExpandVec(const m3dV &m);
  void Resize(float a, float b, float c);

  // Tests
  bool IsValid() const;
  bool NearlyEqual(const m3dOBB &o, float tol) const;
  bool IsPointInside(const m3dV &p) const;
  bool IsPointInsideTol(const m3dV &p, float tol) const;
  bool ContainsSphere(const m3dV &c, float r) const;
  bool OverlapsSphere(const m3dV &c, float r) const;
  bool IsInsideSphere(const m3dSPHERE &s) const;
  int ClassifyPlane(const m3dV &planePoint, const m3dV &n) const;

  // Queries (results as the m3dBOX queries: 2 inside, 1 contact, 0 none)
  int PointQuery(const m3dV &p, float limit, m3dV *closest = nullptr, float *dist = nullptr,
                 int *face = nullptr) const;
  int PointQuerySq(const m3dV &p, float limitSq, m3dV *closest = nullptr, float *distSq = nullptr,
                   int *face = nullptr) const;
  int RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit = nullptr, float *dist = nullptr,
              int *face = nullptr) const;
  int SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact = nullptr, float *dist = nullptr,
                  int *face = nullptr) const;
  bool Intersects(const m3dOBB &o) const;
  bool IntersectsBox(const m3dBOX &b) const;
  bool IntersectsCapsule(const m3dV &p0, const m3dV &d, float len, float r) const;

  // Fitting in the box's own axes
  void FitToPoints(const m3dV *points, int count);
  void FitToOBB(const m3dOBB &o);
  void ExtendByPoints(const m3dV *points, int count);
  void ExtendByOBB(const m3dOBB &o);
};
static_assert(sizeof(m3dOBB) == 60, "oriented boxes stream as fifteen floats");

// Principal-component fit: axes from the covariance of the points, the two
// wider axes turned to the minimum-area rectangle of the points' projection.
void m3dFitOBB(m3dOBB &out, const m3dV *points, int count);

// Text form "org = x; y; z;\nvx = ...;\n" (five lines, %f); returns the
// length the full text needs, never writing past size.
int m3dOBBFormat(const m3dOBB &obb, char *buf, int size);

// Stream form: the fifteen floats as one block with element size 4.
void m3dOBBWrite(apSTREAM &s, const m3dOBB &obb);
void m3dOBBRead(apSTREAM &s, m3dOBB &obb);
void m3dOBBWriteArray(apSTREAM &s, const m3dOBB *obbs, int32_t count);
void m3dOBBReadArray(apSTREAM &s, m3dOBB *obbs, int32_t count);
