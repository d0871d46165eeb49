// m3dV: the 3-component float vector every engine module uses for positions
// and directions.
#pragma once

struct m3dV {
  float x, y, z;
};

inline m3dV operator+(const m3dV &a, const m3dV &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline m3dV operator-(const m3dV &a, const m3dV &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline m3dV operator*(const m3dV &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float m3dDot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline m3dV m3dCross(const m3dV &a, const m3dV &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
