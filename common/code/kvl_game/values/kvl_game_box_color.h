// Aabb, Obb and Color: value classes whose hosts hold a few floats; every
// point or vector they hand back is a new Vector3d.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlSYSTEM;

class kvlAABB : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Aabb");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlAABB>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  // Both corners valid points and, on at least one axis, max + 1e-6 > min.
  bool IsValid() const;

  m3dV minPoint{0.0f, 0.0f, 0.0f};
  m3dV maxPoint{0.0f, 0.0f, 0.0f};
};

/*
  kvlOBB: the box origin + a·xAxis + b·yAxis + c·zAxis for a, b, c in
  [0, size]: origin is a corner. The axes are not normalised. A new Obb is
  zeroed (and so invalid) until filled.
*/
class kvlOBB : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Obb");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlOBB>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  bool IsValid() const;

  m3dV origin{0.0f, 0.0f, 0.0f};
  m3dV xAxis{0.0f, 0.0f, 0.0f};
  m3dV yAxis{0.0f, 0.0f, 0.0f};
  m3dV zAxis{0.0f, 0.0f, 0.0f};
  m3dV size{0.0f, 0.0f, 0.0f};
};

class kvlCOLOR : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Color");
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlCOLOR>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  // 0xAARRGGBB from the channels read on a 0 to 255 scale, each truncated
  // toward zero and cut to its low eight bits (no clamping).
  int32_t ToArgb() const;

  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Registers Color, then Aabb and Obb.
void kvlGameBoxColorRegister(kvlSYSTEM *system);
void kvlGameBoxColorUnregister();
