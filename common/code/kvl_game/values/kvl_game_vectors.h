// Vector2d, Vector3d and Rectangle: script value classes whose hosts hold
// plain floats, and the global vector functions scripts compute with.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlSYSTEM;
template <class HOST>
class kvlOBJ;

class kvlVECTOR_2D : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Vector2d");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlVECTOR_2D>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlVECTOR_2D() = default;
  kvlVECTOR_2D(float px, float py) : x(px), y(py) {}

  float x = 0.0f;
  float y = 0.0f;
};

class kvlVECTOR_3D : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Vector3d");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlVECTOR_3D>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  kvlVECTOR_3D() = default;
  kvlVECTOR_3D(float px, float py, float pz) : x(px), y(py), z(pz) {}
  explicit kvlVECTOR_3D(const m3dV &v) : x(v.x), y(v.y), z(v.z) {}
  m3dV V() const { return {x, y, z}; }

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class kvlRECTANGLE : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Rectangle");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlRECTANGLE>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// New vector objects holding a copy (null when the class is not loaded).
kvlOBJ<kvlVECTOR_3D> kvlGameMakeVector3(const m3dV &v);
kvlOBJ<kvlVECTOR_2D> kvlGameMakeVector2(float x, float y);
// The host of a vector argument; a null or disposed object fails the call
// with "Argument '<name>' is null" and gives null.
const kvlVECTOR_3D *kvlGameVec3Arg(const kvlOBJ<kvlVECTOR_3D> &arg, const char *name);
const kvlVECTOR_2D *kvlGameVec2Arg(const kvlOBJ<kvlVECTOR_2D> &arg, const char *name);

// The vector arithmetic behind the global functions, on plain values.
float kvlGameCosAngle(const m3dV &a, const m3dV &b);
float kvlGameSignedAngle3(const m3dV &a, const m3dV &b, const m3dV &axis);
float kvlGameSignedAngle2(float ax, float ay, float bx, float by);
float kvlGamePointLineDistance(const m3dV &p, const m3dV &a, const m3dV &b);
float kvlGamePointSegmentDistance(const m3dV &p, const m3dV &a, const m3dV &b);

// The three classes' binders and the vector functions, registered with the
// script system (Vector3d first); the unregister step tears the classes down.
void kvlGameVectorsRegister(kvlSYSTEM *system);
void kvlGameVectorsUnregister();
