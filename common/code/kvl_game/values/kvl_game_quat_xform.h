// Quaternion and Transform3d: the rotation and placement value classes, and
// the global functions that combine them.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlSYSTEM;

class kvlQUATERNION : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Quaternion");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlQUATERNION>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlQUATERNION() { q.SetIdentity(); }
  explicit kvlQUATERNION(const m3dQUAT &value) : q(value) {}

  m3dQUAT q;
};

/*
  kvlTRANSFORM: a placement in one of two forms. Matrix form (decomposed 0):
  the 16 floats are an m3dMATRIX, rows right, up, forward, position (row
  vectors). Parts form (decomposed 1): position (3 floats), rotation (w, x,
  y, z) and scale (3 floats) in the first ten floats; a point maps to
  rotation·(scale × p) + position. A transform keeps its form until an
  operation says it switches.
*/
class kvlTRANSFORM : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Transform3d");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlTRANSFORM>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlTRANSFORM();  // the identity matrix
  static kvlTRANSFORM FromMatrix(const m3dMATRIX &m);
  // Matrix form from the axis rows and the position (fourth column 0, 0, 0, 1).
  static kvlTRANSFORM FromMatrixRows(const m3dV &right, const m3dV &up, const m3dV &forward, const m3dV &position);
  static kvlTRANSFORM FromParts(const m3dV &position, const m3dQUAT &rotation, const m3dV &scale);

  // Reading either form
  m3dMATRIX GetMatrix() const;  // parts form composed
  m3dV GetPosition() const;
  m3dQUAT GetRotation() const;  // of the normalised axis rows in matrix form
  m3dV GetScale() const;        // row lengths in matrix form
  // The right (0), up (1) or forward (2) axis, not normalised.
  m3dV GetAxis(int32_t which) const;
  m3dV TransformPoint(const m3dV &p) const;
  m3dV TransformVector(const m3dV &v) const;

  // Writing
  void SetMatrix(const m3dMATRIX &m);
  void SetParts(const m3dV &position, const m3dQUAT &rotation, const m3dV &scale);

  uint8_t decomposed = 0;
  float payload[16];
};

// New objects holding a copy (null when the class is not loaded).
kvlOBJ_REF kvlGameMakeQuaternion(const m3dQUAT &q);
kvlOBJ_REF kvlGameMakeTransform(const kvlTRANSFORM &t);

// Interpolation along the great arc, the shorter way round; not normalised.
m3dQUAT kvlGameQuatSlerp(const m3dQUAT &p, const m3dQUAT &q, float t);
// (first, second, third) angles in degrees of a rotation.
m3dV kvlGameQuatToAngles(const m3dQUAT &q);

void kvlGameQuatXformRegister(kvlSYSTEM *system);
void kvlGameQuatXformUnregister();
