// m3dQUAT: the engine's rotation quaternion (w first), its product, powers,
// axis-angle forms, matrix conversions, vector rotation and interpolation.
// Euler-angle conversions and rotation arcs are declared here too, since they
// are members of the type.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dMATRIX;

/*
 * m3dQUAT: four floats w, x, y, z; w is the scalar part. A rotation by theta
 * about unit axis a is (cos(theta/2), sin(theta/2) a). The product a (x) b
 * rotates by b first and then by a, so M(a (x) b) = M(b) x M(a) with the
 * row-vector matrices of m3dMATRIX.
 */
struct m3dQUAT {
  float w, x, y, z;

  m3dV GetVec() const { return {x, y, z}; }

  // Basic operations
  void SetIdentity() { w = 1.0f; x = y = z = 0.0f; }
  void Normalize();  // unchanged when shorter than 1e-6
  void GetNormalized(m3dQUAT &out) const;
  void Invert();     // normalise, then conjugate
  static void Mul(const m3dQUAT &a, const m3dQUAT &b, m3dQUAT &out);  // out may be a or b
  static void MulInPlace(m3dQUAT &a, const m3dQUAT &b) { Mul(a, b, a); }
  static void MulInverse(const m3dQUAT &a, const m3dQUAT &b, m3dQUAT &out);
  static void MulPow(const m3dQUAT &a, const m3dQUAT &b, float t, m3dQUAT &out);
  void ScaleAngle(float t);
  static void AddScaled(const m3dQUAT &q, const m3dQUAT &other, float s, m3dQUAT &out);

  // Axis and angle
  static void FromAxisAngleDeg(m3dQUAT &out, float deg, const m3dV &axis);
  static void FromAngleXDeg(m3dQUAT &out, float deg);
  static void FromAngleYDeg(m3dQUAT &out, float deg);
  static void FromAngleZDeg(m3dQUAT &out, float deg);
  bool ToAxisAngleDeg(float &deg, m3dV &axis) const;

  // Matrices
  void ToMatrix3(m3dMATRIX &out) const;  // only the 3 x 3 part
  void ToMatrix(m3dMATRIX &out) const;
  static void FromMatrix(m3dQUAT &out, const m3dMATRIX &mat);            // pure rotation expected
  static void FromMatrixNormalized(m3dQUAT &out, const m3dMATRIX &mat);  // scale removed first

  // Vectors and rotations
  static void RotateVec(const m3dQUAT &q, const m3dV &v, m3dV &out);
  void InverseRotateVec(const m3dV &v, m3dV &out) const;
  static void TransformRotation(const m3dQUAT &q, const m3dQUAT &r, m3dQUAT &out);
  static void TransformRotation(const m3dQUAT &q, m3dQUAT &r) { TransformRotation(q, r, r); }
  static void Slerp(const m3dQUAT &q0, const m3dQUAT &q1, float t, m3dQUAT &out);

  // Euler angles (degrees); each routine has its own convention, written as
  // the matrix product it produces (row vectors, leftmost acts first).
  static void FromEulerDeg(m3dQUAT &out, const m3dV &deg);          // Rx x Rz x Ry
  void ToAnglesDeg(m3dV &out) const;                                 // inverse of FromEulerDeg
  static void FromYawPitchRollDeg(m3dQUAT &out, const m3dV &pyr);   // (pitch, yaw, roll): Rz x Rx x Ry
  void ToYawPitchRollDeg(m3dV &out) const;
  // Order 0: Rz x Ry x Rx, order 1: Rz x Rx x Ry; other orders leave out alone.
  static void FromAnglesOrderedDeg(m3dQUAT &out, float x, float y, float z, int32_t order);
  // Camera-style (pitch, yaw, roll); returns out.
  static m3dV &ToViewAnglesDeg(m3dV &out, const m3dQUAT &q);

  // Rotation arcs and turning steps. Degenerate directions and arcs give the
  // identity rather than a half turn about an arbitrary axis.
  static void FromArc(m3dQUAT &out, const m3dV &a, const m3dV &b);
  static bool FromArcFraction(m3dQUAT &out, const m3dV &a, const m3dV &b, float t);
  static bool FromArcLimited(m3dQUAT &out, const m3dV &a, const m3dV &b, float maxDeg);
  static bool FromArcStep(m3dQUAT &out, const m3dV &a, const m3dV &b, float fraction, float maxStepDeg,
                          float toleranceDeg);
  static bool FromAxisTurnLimited(m3dQUAT &out, const m3dV &a, const m3dV &b, const m3dV &axis, float maxDeg);
  static bool FromAxisTurnStep(m3dQUAT &out, const m3dV &a, const m3dV &b, const m3dV &axis, float fraction,
                               float maxStepDeg, float deadZoneDeg);
  static void RotateTowards(const m3dQUAT &q, const m3dQUAT &r, float maxDeg, m3dQUAT &out);
  static void RotateTowards(m3dQUAT &q, const m3dQUAT &r, float maxDeg) { RotateTowards(q, r, maxDeg, q); }

  // Comparisons
  static bool NearlyEqual(const m3dQUAT &a, const m3dQUAT &b, float tolerance);
  bool IsIdentity(float tolerance) const;
  bool HasValidW() const;
};

static_assert(sizeof(m3dQUAT) == 16, "a quaternion streams as w, x, y, z");

inline float m3dQuatDot(const m3dQUAT &a, const m3dQUAT &b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
