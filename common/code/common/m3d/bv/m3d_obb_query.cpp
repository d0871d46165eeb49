// Oriented box queries: points, rays and swept spheres in the box's local
// space, and overlap tests against oriented boxes (separating axes),
// axis-aligned boxes and capsules.
#include <cmath>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/geometry/m3d_distance.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/geometry/m3d_polygon.h"

using namespace m3dg;

namespace {

int LocalPointQuery(const m3dOBB &obb, const m3dV &p, float limit, bool squared, m3dV *closest, float *dist,
                    int *face) {
  m3dMATRIX toLocal, toGlobal;
  m3dBOX local;
  obb.GetFrames(toLocal, closest ? &toGlobal : nullptr, &local);
  m3dV lp = toLocal.TransformPoint(p);
  int r = squared ? local.PointQuerySq(lp, limit, closest, dist, face) : local.PointQuery(lp, limit, closest, dist, face);
  if (r != 0 && closest) toGlobal.TransformPointInPlace(*closest);
  return r;
}

}  // namespace

int m3dOBB::PointQuery(const m3dV &p, float limit, m3dV *closest, float *dist, int *face) const {
  return LocalPointQuery(*this, p, limit, false, closest, dist, face);
}

int m3dOBB::PointQuerySq(const m3dV &p, float limitSq, m3dV *closest, float *distSq, int *face) const {
  return LocalPointQuery(*this, p, limitSq, true, closest, distSq, face);
}

int m3dOBB::RayCast(const m3dV &o, const m3dV &d, float maxLen, m3dV *hit, float *dist, int *face) const {
  m3dMATRIX toLocal, toGlobal;
  m3dBOX local;
  GetFrames(toLocal, hit ? &toGlobal : nullptr, &local);
  int r = local.RayCast(toLocal.TransformPoint(o), toLocal.TransformDir(d), maxLen, hit, dist, face);
  if (r != 0 && hit) toGlobal.TransformPointInPlace(*hit);
  return r;
}

int m3dOBB::SweepSphere(const m3dV &o, const m3dV &d, float len, float r, m3dV *contact, float *dist,
                        int *face) const {
  m3dV dir = d;
  NormalizeSafe(dir);
  m3dMATRIX toLocal, toGlobal;
  m3dBOX local;
  GetFrames(toLocal, contact ? &toGlobal : nullptr, &local);
  local.Expand(r);
  int res = local.RayCast(toLocal.TransformPoint(o), toLocal.TransformDir(dir), len, contact, dist, face);
  if (res != 0 && contact) toGlobal.TransformPointInPlace(*contact);
  return res != 0 ? 1 : 0;
}

bool m3dOBB::Intersects(const m3dOBB &o) const {
  const m3dV A[3] = {vx, vy, vz}, B[3] = {o.vx, o.vy, o.vz};
  const float a[3] = {0.5f * size.x, 0.5f * size.y, 0.5f * size.z};
  const float b[3] = {0.5f * o.size.x, 0.5f * o.size.y, 0.5f * o.size.z};
  m3dV t = Sub(o.GetCenter(), GetCenter());
  float R[3][3], AR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Dot(A[i], B[j]);
      AR[i][j] = std::fabs(R[i][j]);
    }
  float ta[3] = {Dot(t, A[0]), Dot(t, A[1]), Dot(t, A[2])};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(ta[i]) > a[i] + AR[i][0] * b[0] + AR[i][1] * b[1] + AR[i][2] * b[2]) return false;
  for (int j = 0; j < 3; ++j)
    if (std::fabs(Dot(t, B[j])) > AR[0][j] * a[0] + AR[1][j] * a[1] + AR[2][j] * a[2] + b[j]) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (AR[i][j] > 0.999999f) return true;  // a parallel pair: the cross axes say nothing
  // A_i x B_j for the nine pairs, from projections on A and the R terms.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a[i1] * AR[i2][j] + a[i2] * AR[i1][j];
      float rb = b[j1] * AR[i][j2] + b[j2] * AR[i][j1];
      if (std::fabs(ta[i2] * R[i1][j] - ta[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool m3dOBB::IntersectsBox(const m3dBOX &box) const {
  m3dBOX bounds;
  GetBox(bounds);
  if (!bounds.Intersects(box)) return false;
  m3dOBB other;
  other.Set(box.bll, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), Sub(box.fur, box.bll));
  return Intersects(other);
}

bool m3dBOX::IntersectsOBB(const m3dOBB &obb) const { return obb.IntersectsBox(*this); }

bool m3dOBB::IntersectsCapsule(const m3dV &p0, const m3dV &d, float len, float r) const {
  m3dV dir = d;
  NormalizeSafe(dir);
  m3dV p1 = MulAdd(p0, dir, len);
  m3dV mid = MulAdd(p0, dir, 0.5f * len);
  if (Dist(GetCenter(), mid) > Len(size) + std::sqrt(0.25f * len * len + r * r)) return false;
  m3dV c[8];
  GetCorners(c);
  bool ahead = false, behindEnd = false;
  for (const m3dV &p : c) {
    ahead |= Dot(Sub(p, p0), dir) > 0.0f;
    behindEnd |= Dot(Sub(p, p1), dir) < 0.0f;
  }
  if (!ahead || !behindEnd) return false;
  m3dPOLYGON3D faces[6];
  GetFaces(faces);
  for (const m3dPOLYGON3D &f : faces) {
    if (m3dClosestPointsSegmentSegment(p0, p1, f.verts[0], f.verts[2], r)) return true;
    if (m3dClosestPointsSegmentSegment(p0, p1, f.verts[1], f.verts[3], r)) return true;
  }
  return false;
}
