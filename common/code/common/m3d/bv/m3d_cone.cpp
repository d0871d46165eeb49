// Direction angles and cone tests.
#include "common/m3d/bv/m3d_cone.h"

#include <cmath>

#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

namespace {

m3dV Turn(const m3dV &axis, float deg, const m3dV &p) {
  m3dV out;
  m3dRotatePointAroundAxisDeg(V(0, 0, 0), axis, deg, p, out);
  return out;
}

}  // namespace

m3dV m3dDirFromAngles(const m3dPITCH_YAW &a) {
  m3dV d = Turn(V(-1, 0, 0), a.pitch, V(0, 0, 1));
  d = Turn(V(0, 1, 0), a.yaw, d);
  Normalize(d);
  return d;
}

m3dV m3dRotateDirByAngles(const m3dV &d, const m3dPITCH_YAW &a) {
  m3dV h = V(-d.z, 0.0f, d.x);
  if (LenSq(h) < 0.000000000001f)
    h = V(1, 0, 0);
  else
    Normalize(h);
  m3dV r = Turn(h, a.pitch, d);
  r = Turn(V(0, 1, 0), a.yaw, r);
  Normalize(r);
  return r;
}

m3dPITCH_YAW m3dDirToAngles(const m3dV &v) {
  m3dPITCH_YAW out{0.0f, 0.0f};
  m3dV h = V(0, 0, 1);
  if (v.x * v.x + v.z * v.z > 0.000000000001f) {
    out.yaw = m3dSignedAngleXZDeg(V(0, 0, 1), v);
    h = Turn(V(0, 1, 0), out.yaw, V(0, 0, 1));
    Normalize(h);
  }
  float mag = std::acos(m3dV::CosAngle(h, v)) * 57.295776f;
  float diff = v.y - h.y;
  out.pitch = diff > 0.0f ? mag : (diff < 0.0f ? -mag : 0.0f);
  return out;
}

namespace {

float ConeAngle(const m3dV &v, const m3dV &n) { return std::fabs(std::acos(m3dV::CosAngle(v, n))) * 57.295776f; }

}  // namespace

bool m3dIsPointInCone(const m3dV &p, const m3dV &a, const m3dV &n, float range, float halfAngle) {
  m3dV v = Sub(p, a);
  if (Len(v) > range) return false;
  return ConeAngle(v, n) <= halfAngle;
}

bool m3dIsPointInConeInner(const m3dV &p, const m3dV &a, const m3dV &n, float range, float nearDist,
                           float innerAngle, float outerAngle) {
  m3dV v = Sub(p, a);
  float d = Len(v);
  if (d > range) return false;
  float t = ConeAngle(v, n);
  return t <= outerAngle && (t < innerAngle || d < nearDist);
}

bool m3dIsPointInConeNear(const m3dV &p, const m3dV &a, const m3dV &n, float range, float nearDist,
                          float halfAngle) {
  m3dV v = Sub(p, a);
  float d = Len(v);
  if (d < nearDist) return true;
  if (d > range) return false;
  return ConeAngle(v, n) <= halfAngle;
}

bool m3dIsInConeCosSq(const m3dV &a, const m3dV &n, const m3dV &p, float cosSq, float rangeSq) {
  m3dV v = Sub(p, a);
  float e = Dot(v, n);
  if (!(e > 0.000001f)) return false;  // behind the apex, whatever the angle
  float lsq = LenSq(v);
  return e * e >= cosSq * lsq && (rangeSq < -0.000001f || rangeSq >= lsq);
}

bool m3dIsInConeCos(const m3dV &a, const m3dV &n, const m3dV &p, float halfAngle, float range) {
  float c = std::cos(halfAngle * 0.017453292f);
  return m3dIsInConeCosSq(a, n, p, c * c, range > 0.0f ? range * range : -1.0f);
}
