// m3dXFORM and m3dSCALED_XFORM: placements without a full matrix, a position
// with a rotation quaternion, and the same with a per-axis scale.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

struct m3dMATRIX;
class apSTREAM;

/*
 * m3dXFORM: a rigid transform, p' = rot * p + pos. Owns nothing.
 */
struct m3dXFORM {
  m3dV pos;
  m3dQUAT rot;

  void SetIdentity();
  void Set(const m3dV &p, const m3dQUAT &q) { pos = p; rot = q; }
  void SetPos(const m3dV &p) { pos = p; }
  void SetRot(const m3dQUAT &q) { rot = q; }

  // Matrices
  void FromMatrix(const m3dMATRIX &m);  // axes normalised before conversion
  void ToMatrix(m3dMATRIX &out) const;
  // RotateQuat then Translate with the same mode (0 set, 1 local, 2 parent).
  void ApplyToMatrix(m3dMATRIX &m, int32_t mode) const;
  // Rotation becomes rot (x) the matrix's (axis lengths dropped); pos is added
  // to the translation unrotated.
  void ApplyDeltaToMatrix(m3dMATRIX &m) const;

  // Points and composition
  void TransformPoint(const m3dV &p, m3dV &out) const;
  void TransformPointInPlace(m3dV &p) const { TransformPoint(p, p); }
  void Compose(const m3dXFORM &other, m3dXFORM &out) const;  // this after other
  void Invert();
  void GetInverse(m3dXFORM &out) const;
  // this o x o this^-1; a copy of x when this is nearly identity (1e-6).
  void Conjugate(const m3dXFORM &x, m3dXFORM &out) const;
  void ConjugateInPlace(m3dXFORM &x) const { Conjugate(x, x); }

  // Comparisons: strictly below the tolerance, so 0 never matches.
  bool IsNearlyEqual(const m3dXFORM &other, float tol) const;
  bool IsNearlyIdentity(float tol) const;
};

static_assert(sizeof(m3dXFORM) == 28, "position then rotation, seven floats");

// out.pos = b.pos - a.pos, out.rot = b.rot (x) conjugate(normalised a.rot).
void m3dXformDelta(const m3dXFORM &a, const m3dXFORM &b, m3dXFORM &out);

/*
 * m3dSCALED_XFORM: p' = rot * (scale . p) + pos with a per-axis scale. The
 * combine modes of Translate, Scale and Combine: 0 set, 1 in local axes,
 * 2 in parent axes; other modes change nothing.
 */
struct m3dSCALED_XFORM {
  m3dV pos;
  m3dQUAT rot;
  m3dV scale;

  void SetIdentity();
  void Set(const m3dV &p, const m3dQUAT &q, const m3dV &s) { pos = p; rot = q; scale = s; }
  void SetPos(const m3dV &p) { pos = p; }
  void SetRot(const m3dQUAT &q) { rot = q; }
  void SetScale(const m3dV &s) { scale = s; }
  // A rotation by deg about the (unit) axis through pivot, unit scale.
  void SetRotationAboutPivot(const m3dV &pivot, const m3dV &axis, float deg);

  // Matrices: a negative determinant is kept as a negative scale.x.
  void FromMatrix(const m3dMATRIX &m);
  void ToMatrix(m3dMATRIX &out) const;

  // Points and directions
  void TransformPoint(const m3dV &p, m3dV &out) const;
  void TransformPointInPlace(m3dV &p) const { TransformPoint(p, p); }
  void TransformDir(const m3dV &d, m3dV &out) const;
  // Components with a scale below 1e-6 in magnitude come back 0.
  void InverseTransformPoint(const m3dV &p, m3dV &out) const;
  void InverseTransformDir(const m3dV &d, m3dV &out) const;

  // Combining
  void Translate(const m3dV &v, int32_t mode);
  void Scale(const m3dV &v, int32_t mode);
  void Combine(const m3dSCALED_XFORM &other, int32_t mode);
  // (A o B): B applied first; out may be a or b.
  static void Compose(const m3dSCALED_XFORM &a, const m3dSCALED_XFORM &b, m3dSCALED_XFORM &out);
  // Exact only for uniform scale.
  void Invert();
  void GetInverse(m3dSCALED_XFORM &out) const;

  bool IsNearlyEqual(const m3dSCALED_XFORM &other, float tol) const;

  // Stream form: pos, rot, scale as 40 bytes of 4-byte components.
  void Write(apSTREAM *stream) const;
  void Read(apSTREAM *stream);
};

static_assert(sizeof(m3dSCALED_XFORM) == 40, "position, rotation, scale: ten floats");
