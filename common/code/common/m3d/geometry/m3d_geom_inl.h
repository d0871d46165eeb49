// Small vector arithmetic shared by the geometry files (distances, polygons,
// boxes, volumes, grid). Kept inline and free of any state so the query paths
// stay branch-light; the public vector helpers live with m3dV itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/m3d/m3d_v.h"

namespace m3dg {

// The "unlimited distance" of the library.
constexpr float kUnlimited = 2000000.0f;

inline m3dV V(float x, float y, float z) { return m3dV{x, y, z}; }
inline m3dV Add(const m3dV &a, const m3dV &b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline m3dV Sub(const m3dV &a, const m3dV &b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline m3dV Mul(const m3dV &a, float s) { return V(a.x * s, a.y * s, a.z * s); }
inline m3dV Neg(const m3dV &a) { return V(-a.x, -a.y, -a.z); }
inline m3dV MulAdd(const m3dV &a, const m3dV &d, float s) {
  return V(a.x + d.x * s, a.y + d.y * s, a.z + d.z * s);
}
inline float Dot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline m3dV Cross(const m3dV &a, const m3dV &b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LenSq(const m3dV &a) { return Dot(a, a); }
inline float Len(const m3dV &a) { return std::sqrt(Dot(a, a)); }
inline float DistSq(const m3dV &a, const m3dV &b) { return LenSq(Sub(a, b)); }
inline float Dist(const m3dV &a, const m3dV &b) { return Len(Sub(a, b)); }
inline float Comp(const m3dV &a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); }
inline float &CompRef(m3dV &a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); }
inline m3dV Min(const m3dV &a, const m3dV &b) {
  return V(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline m3dV Max(const m3dV &a, const m3dV &b) {
  return V(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// A volume is inside a sphere when its eight corners are, with the small
// slack every volume's containment test allows.
inline bool CornersInsideSphere(const m3dV (&corners)[8], const m3dV &center, float radius) {
  const float r = radius + 0.0001f;
  for (const m3dV &p : corners)
    if (DistSq(p, center) > r * r) return false;
  return true;
}

// The library's normalisation: below a squared length of 1e-12 the vector
// becomes up, (0, 1, 0). Returns the former length.
inline float Normalize(m3dV &v) {
  float sq = LenSq(v);
  if (sq >= 1e-12f) {
    float len = std::sqrt(sq);
    float inv = 1.0f / len;
    v = Mul(v, inv);
    return len;
  }
  v = V(0, 1, 0);
  return 0.0f;
}
inline m3dV Normalized(m3dV v) {
  Normalize(v);
  return v;
}
// The safe form: a degenerate vector is left alone and reported.
inline bool NormalizeSafe(m3dV &v) {
  float sq = LenSq(v);
  if (sq < 1e-12f) return false;
  v = Mul(v, 1.0f / std::sqrt(sq));
  return true;
}

// Finite: no component with an all-ones exponent.
inline bool IsFinite(const m3dV &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// A usable position: finite and within the four-million extent of a world.
inline bool IsValidVec(const m3dV &v) {
  return IsFinite(v) && std::fabs(v.x) <= 4000000.0f && std::fabs(v.y) <= 4000000.0f &&
         std::fabs(v.z) <= 4000000.0f;
}

// 2D helpers on x/y pairs.
inline float Cross2(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

// Point transforms with a row-vector 4x4 (row 3 is the translation), given as
// sixteen floats so the geometry does not depend on the matrix's member names.
inline m3dV XformPoint(const float *m, const m3dV &p) {
  return V(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
           p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
inline m3dV XformDir(const float *m, const m3dV &p) {
  return V(p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
           p.x * m[2] + p.y * m[6] + p.z * m[10]);
}

}  // namespace m3dg
