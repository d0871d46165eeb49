// m3dBOX: the axis-aligned bounding box, with its construction, measures,
// faces, edges and corners, point, box, plane and polygon tests, transforms,
// ray casts, sweeps and segment clipping.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dMATRIX;
struct m3dOBB;
struct m3dPOLYGON3D;
struct m3dSPHERE;
class apSTREAM;

/*
 * m3dBOX: lower corner `bll` and upper corner `fur`, 24 bytes, a plain value.
 * Nothing sorts the corners unless it says so: a box whose bll exceeds fur on
 * an axis is inverted there (box intersection makes such boxes; IsValid tells).
 *
 * Faces 0..5 have outward normals -Z, +X, +Z, -X, -Y, +Y; faces 1, 2, 5 lie on
 * fur, 0, 3, 4 on bll. Corners 0..3 run (lo,lo) (hi,lo) (hi,hi) (lo,hi) in
 * (x, y) at z = bll.z, corners 4..7 repeat that at z = fur.z. Edges 0..11 are
 * the corner pairs (0,1) (1,2) (2,3) (3,0) (4,5) (5,6) (6,7) (7,4) (0,4) (1,5)
 * (2,6) (3,7). Point and ray queries answer 2 (starts inside), 1 (contact
 * within the limit) or 0.
 */
struct m3dBOX {
  m3dV bll;
  m3dV fur;

  // Construction (each writes the whole record and returns it)
  m3dBOX &FromHalfSize(float h);
  m3dBOX &FromHalfSizeVec(const m3dV &h);
  m3dBOX &FromCenterSize(const m3dV &c, const m3dV &size);
  m3dBOX &FromTwoPoints(const m3dV &a, const m3dV &b);
  m3dBOX &SetCorners(const m3dV &upper, const m3dV &lower);  // unsorted
  m3dBOX &FromOBB(const m3dOBB &obb);

  // Measures and parts
  m3dV GetCenter() const;
  float GetArea() const;
  float GetVolume() const;
  void GetBoundingSphere(m3dSPHERE &out) const;
  void GetCorners(m3dV out[8]) const;
  void GetFace(int k, m3dPOLYGON3D &out, m3dV *normal = nullptr) const;  // k > 5 reads as 0
  void GetFaces(m3dPOLYGON3D out[6]) const;
  m3dV GetFaceCenter(int k) const;                      // k > 5: the centre
  bool GetFaceCorner(int k, m3dV &out) const;           // nothing written for k > 5
  bool GetEdge(int k, m3dV &a, m3dV &b) const;          // nothing written outside 0..11

  // Modification
  void Expand(float m);
  void ScaleAroundCenter(float a, float b, float c);
  void ScaleAroundCenter(float s) { ScaleAroundCenter(s, s, s); }
  void ScaleAroundCenter(const m3dV &f) { ScaleAroundCenter(f.x, f.y, f.z); }
  void TransformCorners(const m3dMATRIX &m);  // exact only for translations and positive scales

  // Tests
  bool IsValid() const;
  bool IsPointInside(const m3dV &p, float tol) const;
  bool IsSegmentInside(const m3dV &a, const m3dV &b, float tol) const;
  bool IsPointInsideXZ(const m3dV &p) const;
  bool IsPointOnFace(int k, const m3dV &p) const;
  bool Intersects(const m3dBOX &o) const;  // touching counts as overlapping
  int Classify(const m3dBOX &s, m3dBOX *intersection = nullptr) const;
  bool IntersectsCells(const m3dBOX &o) const;
  bool NearlyEqual(const m3dBOX &o, float tol) const;
  bool IsInsideSphere(const m3dSPHERE &s) const;
  bool IntersectsOBB(const m3dOBB &obb) const;

  // Point queries
  m3dV ClosestPoint(const m3dV &p) const;
  float DistanceSq(const m3dV &p) const;
  float GetDistanceSq(const m3dV &p) const { return DistanceSq(p); }
  int PointQuery(const m3dV &p, float limit, m3dV *closest = nullptr, float *dist = nullptr,
                 int *face = nullptr) const;
  int PointQuerySq(const m3dV &p, float limitSq, m3dV *closest = nullptr, float *distSq = nullptr,
                   int *face = nullptr) const;

  // Planes and polygons: -1 inside / in front, 0 crossing, 1 outside / behind
  int ClassifyPlane(const m3dV &planePoint, const m3dV &n) const;
  int ClassifyPolygon(const m3dPOLYGON3D &poly, const m3dV *normal = nullptr) const;
  int ClassifyPolygonXZ(const m3dPOLYGON3D &poly, const m3dV *normal = nullptr) const;

  // Rays, sweeps, segments
  int RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit = nullptr, float *dist = nullptr,
              int *face = nullptr) const;
  int SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact = nullptr, float *dist = nullptr,
                  int *face = nullptr) const;
  int SegmentHits(const m3dV &a, const m3dV &b, m3dV &ea, m3dV &eb) const;
  int ClipSegment(const m3dV &p0, const m3dV &p1, m3dV &q0, m3dV &q1) const;

  // Conversion
  void ToOBB(const m3dMATRIX &m, m3dOBB &out) const;
};
static_assert(sizeof(m3dBOX) == 24, "boxes stream as six floats");

// Construction from points (count >= 1; nothing is written for count <= 0)
void m3dBoxFromPoints(m3dBOX &out, const m3dV *points, int count);
void m3dBoxFromPointsMinSize(m3dBOX &out, const m3dV *points, int count, float minSize);
void m3dBoxXZFromPoints(m3dBOX &out, const m3dV *points, int count, float minSize);
void m3dBoxXZFromPoints2D(m3dBOX &out, const m3dV2 *points, int count, float minSize);
void m3dBoxIntersection(m3dBOX &out, const m3dBOX &a, const m3dBOX &b);
// Bounds of the box transformed by m (exact for translations and axis permutations).
void m3dBoxTransform(m3dBOX &out, const m3dBOX &box, const m3dMATRIX &m);
// The box under m as an oriented box, falling back to world axes and a
// uniform scale when m is skewed or degenerate.
void m3dBoxToOBBSafe(const m3dBOX &box, const m3dMATRIX &m, m3dOBB &out);
// Corner numbers of edge k (0..11); false for other k.
bool m3dBoxEdgeCorners(int k, int &a, int &b);

// Each component of v clamped into the box and rounded down onto the 16-bit
// grid of the box on its axis, exactly as the box's ranged 16-bit encoding
// reads it back (apWriteRangedFloat16 / apReadRangedFloat16).
void m3dSnapVecToBox(m3dV &v, const m3dBOX &box);

// Text form "{ bll = (x, y, z), fur = (x, y, z) }" with three decimals;
// returns the length the full text needs (as snprintf), never writing past size.
int m3dBoxFormat(const m3dBOX &box, char *buf, int size);

// Stream form: the six floats as one block with element size 4; arrays as one block.
// Failures set the stream's error flags, as every stream write does.
void m3dBoxWrite(apSTREAM &s, const m3dBOX &box);
void m3dBoxRead(apSTREAM &s, m3dBOX &box);
void m3dBoxWriteArray(apSTREAM &s, const m3dBOX *boxes, int32_t count);
void m3dBoxReadArray(apSTREAM &s, m3dBOX *boxes, int32_t count);
