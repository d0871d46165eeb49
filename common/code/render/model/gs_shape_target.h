// Shape-target offset textures: for every vertex, the offsets its targets
// apply, packed into two pictures and a per-vertex lookup so a shader finds a
// vertex's entries by its index. Vertices moved alike share texels.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

struct pctPICTURE;
struct gsSHAPE_TARGET_TEXTURES;

/*
  gsSHAPE_TARGET_SOURCE: a mesh with a base shape (target -1) and targets
  that each give every vertex a position and a vector.
*/
class gsSHAPE_TARGET_SOURCE {
public:
  virtual ~gsSHAPE_TARGET_SOURCE() = default;
  virtual int32_t TargetCount(float radius, gsSHAPE_TARGET_TEXTURES &out, void *arg) = 0;
  virtual int32_t VertexCount() = 0;
  virtual m3dV Position(int32_t vertex, int32_t target) = 0;
  virtual m3dV Vector(int32_t vertex, int32_t target) = 0;

  // False (logged, output empty) for sources outside the supported range:
  // more than 1024 targets on one vertex or target indices above 255.
  bool BakeTextures(float radius, gsSHAPE_TARGET_TEXTURES &out, void *arg);
};

struct gsSHAPE_TARGET_LOOKUP {
  float u, v, count, scale;  // texel centre, entries / 256, scale * 0.01
};

struct gsSHAPE_TARGET_TEXTURES {
  static constexpr int32_t kWidth = 1024;
  dsARRAY<gsSHAPE_TARGET_LOOKUP> lookup;
  pctPICTURE *offsets = nullptr;  // ARGB16161616S: {x, y, z, packed vector} per entry
  pctPICTURE *targets = nullptr;  // A8: the entry's target index
  ~gsSHAPE_TARGET_TEXTURES() { Release(); }
  void Release();
};
