// scnGEOM_ACCESSOR: one geometry part of a scene object as the CPU-side
// readers see it: triangle corners in the object's own space and the
// triangle's normal.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"
#include "gs/scene/scn_obj_geometry.h"

struct scnGEOM_ACCESSOR {
  const scnOBJ *object = nullptr;
  const scnSTREAM_SET *streams = nullptr;
  const scnPART *part = nullptr;

  // Binds part i of the object (with the instance's stream set when
  // useOverride); false when the object has no such part.
  bool Init(const scnOBJ &obj, int32_t partIndex, bool useOverride);
  // Corner c (0 to 2) of triangle t of the part, decoded when the set stores
  // compressed positions. False, out untouched, when the triangle or its
  // vertex lies outside the stream data or the set has no position stream.
  bool GetCornerPosition(int32_t t, int32_t c, m3dV &out) const;
  // normalise((p1 - p0) x (p2 - p1)); false when a corner cannot be read.
  bool GetTriangleNormal(int32_t t, m3dV &out) const;
};
