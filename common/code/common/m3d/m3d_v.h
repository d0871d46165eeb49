// m3dV, m3dV2 and m3dV4: the plain float vectors every engine module uses for
// positions, directions and packed parameters, with their inline arithmetic and
// the library's normalisation rule. The angle, motion and basis helpers that
// work on them live in m3d_vec_helpers.h.
#pragma once

#include <cmath>
#include <cstdint>

// Squared lengths below this count as zero everywhere in the math library.
inline constexpr float M3D_EPS_SQ = 1e-12f;
// Degrees to radians and back, as single-precision constants so every routine
// rounds the same way.
inline constexpr float M3D_DEG2RAD = 0.017453292f;
inline constexpr float M3D_DEG2HALFRAD = 0.008726646f;
inline constexpr float M3D_RAD2DEG = 57.295776f;
inline constexpr float M3D_HALFRAD2DEG = 114.59155f;
inline constexpr float M3D_PI = 3.1415927f;
inline constexpr float M3D_2PI = 6.2831855f;
// Stands for an unlimited distance or step.
inline constexpr float M3D_UNLIMITED = 2000000.0f;

struct m3dV2;

/*
 * m3dV: three 32-bit floats x, y, z and nothing else, so arrays of it are
 * packed and streamable as raw components. Plain value type. The static
 * members take the vector pairs the routines compare; +Y is up and (0, 1, 0)
 * is the library's fallback direction.
 */
struct m3dV {
  float x, y, z;

  // Element access in memory order.
  float &operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }

  // Validity
  // True when every component is finite and no larger than 4,000,000 in magnitude.
  bool IsValid() const;
  // True when no component is infinite or not a number (no all-ones exponent).
  bool IsFinite() const;

  // Angles (degrees)
  static float CosAngleUnit(const m3dV &a, const m3dV &b);
  static float AngleDegUnit(const m3dV &a, const m3dV &b);
  static float CosAngle(const m3dV &a, const m3dV &b);
  static float AngleDeg(const m3dV &a, const m3dV &b);

  // Interpolation and motion
  static void LerpByRange(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out);
  static void LerpByRangeClamped(const m3dV &a, const m3dV &b, float ra, float rb, float t, m3dV &out);
  static bool MoveTowards(const m3dV &from, const m3dV &to, float step, m3dV &out);
  static bool MoveTowardsInto(const m3dV &from, m3dV &to, float step);
  static bool RotateTowards(const m3dV &current, const m3dV &target, float maxDeg, m3dV &out);

  // Limits
  void ClampLength(float limit);
  void ClampComponents(float limit);

  // Perpendiculars
  void Perpendicular(m3dV &out) const;      // not normalised; zero for a degenerate vector
  void UnitPerpendicular(m3dV &out) const;  // this vector taken as unit
};

/*
 * m3dV2: two 32-bit floats, the vector of the 2D routines.
 */
struct m3dV2 {
  float x, y;

  float &operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }

  // True when neither component is infinite or not a number.
  bool IsValid() const;
};

/*
 * m3dV4: four 32-bit floats, used for packed shader and effect parameters.
 */
struct m3dV4 {
  float x, y, z, w;

  float &operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
};

static_assert(sizeof(m3dV) == 12 && sizeof(m3dV2) == 8 && sizeof(m3dV4) == 16,
              "math vectors are streamed and packed as raw components");

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------
inline m3dV operator+(const m3dV &a, const m3dV &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline m3dV operator-(const m3dV &a, const m3dV &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline m3dV operator-(const m3dV &a) { return {-a.x, -a.y, -a.z}; }
inline m3dV operator*(const m3dV &a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline m3dV operator*(float s, const m3dV &a) { return {a.x * s, a.y * s, a.z * s}; }
inline m3dV operator/(const m3dV &a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline m3dV &operator+=(m3dV &a, const m3dV &b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline m3dV &operator-=(m3dV &a, const m3dV &b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline m3dV &operator*=(m3dV &a, float s) { a.x *= s; a.y *= s; a.z *= s; return a; }
inline bool operator==(const m3dV &a, const m3dV &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const m3dV &a, const m3dV &b) { return !(a == b); }

inline m3dV2 operator+(const m3dV2 &a, const m3dV2 &b) { return {a.x + b.x, a.y + b.y}; }
inline m3dV2 operator-(const m3dV2 &a, const m3dV2 &b) { return {a.x - b.x, a.y - b.y}; }
inline m3dV2 operator*(const m3dV2 &a, float s) { return {a.x * s, a.y * s}; }
inline bool operator==(const m3dV2 &a, const m3dV2 &b) { return a.x == b.x && a.y == b.y; }

inline float m3dDot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline m3dV m3dCross(const m3dV &a, const m3dV &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float m3dLengthSq(const m3dV &a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline float m3dLength(const m3dV &a) { return std::sqrt(m3dLengthSq(a)); }
inline float m3dDistSq(const m3dV &a, const m3dV &b) { return m3dLengthSq(a - b); }
inline float m3dDist(const m3dV &a, const m3dV &b) { return std::sqrt(m3dDistSq(a, b)); }
inline m3dV m3dLerp(const m3dV &a, const m3dV &b, float t) { return a + (b - a) * t; }
// Component products.
inline m3dV m3dMulComponents(const m3dV &a, const m3dV &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

inline float m3dDot2D(const m3dV2 &a, const m3dV2 &b) { return a.x * b.x + a.y * b.y; }
inline float m3dCross2D(const m3dV2 &a, const m3dV2 &b) { return a.x * b.y - a.y * b.x; }

// ---------------------------------------------------------------------------
// Normalisation rule: below a squared length of 1e-12 a vector has no usable
// direction. The plain forms substitute up (0, 1, 0) so callers always get a
// unit vector; the safe form leaves the vector alone and says so.
// ---------------------------------------------------------------------------

// Normalises in place and returns the former length; a degenerate vector
// becomes (0, 1, 0) and the returned value is then meaningless.
inline float m3dNormalize(m3dV &v) {
  float sq = m3dLengthSq(v);
  if (sq >= M3D_EPS_SQ) {
    float len = std::sqrt(sq);
    float inv = 1.0f / len;
    v.x *= inv; v.y *= inv; v.z *= inv;
    return len;
  }
  v = {0.0f, 1.0f, 0.0f};
  return 0.0f;
}

// The same rule, for callers that do not want the length.
inline void m3dVecNormalizeInPlace(m3dV &v) { m3dNormalize(v); }

// Divides by the length when it is usable and reports whether it was.
inline bool m3dVecNormalizeSafe(m3dV &v) {
  float sq = m3dLengthSq(v);
  if (sq < M3D_EPS_SQ) return false;
  float inv = 1.0f / std::sqrt(sq);
  v.x *= inv; v.y *= inv; v.z *= inv;
  return true;
}

// Normalised copy under the plain rule.
inline m3dV m3dNormalized(const m3dV &v) {
  m3dV r = v;
  m3dNormalize(r);
  return r;
}

// Divides by the larger absolute component first so tiny or huge vectors do
// not underflow or overflow the length; false when both components are 0.
bool m3dNormalize2D(m3dV2 &v);
