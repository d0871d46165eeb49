// Sort orders of render lists: by volume (both ways), by distance from a
// reference box, and by render key; and the sort-key bits of a draw. Each comparator returns a negative
// value, zero or a positive value.
#pragma once

#include <cstdint>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_v.h"

// The fields of a listed object the orders read.
struct rendLIST_OBJ {
  const m3dV *geometryExtents = nullptr;  // the extents of its geometry, when it has one
  m3dV extents{};                         // its own extents
  m3dV origin{};                          // its oriented box: origin + axes times half the extents
  m3dV axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m3dV position{};                        // its stored position
};

int32_t rendCompareVolumeLargestFirst(const rendLIST_OBJ &a, const rendLIST_OBJ &b);
int32_t rendCompareVolumeSmallestFirst(const rendLIST_OBJ &a, const rendLIST_OBJ &b);

// Nearest first, from the centre of reference. usePosition is the
// renderer's position flag.
struct rendDISTANCE_ORDER {
  m3dBOX reference;
  bool usePosition = false;
  int32_t operator()(const rendLIST_OBJ &a, const rendLIST_OBJ &b) const;
};

// An item of a keyed render list.
struct rendKEYED_ITEM {
  uint16_t key = 0;
  uint8_t value = 0;  // compared against the other item's [low, high]
  uint8_t low = 0;
  uint8_t high = 0;
  uint32_t flags = 0;
};

int32_t rendCompareRenderKey(const rendKEYED_ITEM &a, const rendKEYED_ITEM &b);

// The sort-key bits of a draw: draws of equal bits share their pipeline
// state, so sorting by them groups state changes.
enum : uint32_t {
  rendKEY_STREAM0 = 0x1,        // the draw's first stream flag
  rendKEY_STREAM1 = 0x2,        // its second stream flag
  rendKEY_SHADER_BASIC = 0x4,   // shader class 0
  rendKEY_SHADER_LIT = 0x8,     // shader classes 1 and 2
  rendKEY_TRANSPARENT = 0x10,
  rendKEY_MATERIAL_TAG = 0x20,  // the material carries the tag "1"
  rendKEY_TWO_SIDED = 0x40,
};

struct rendDRAW_KEY_INPUT {
  uint32_t streamFlags = 0;  // bits 0 and 1 are read
  int32_t shaderClass = 0;   // other classes set neither shader bit
  bool transparent = false;
  const char *materialTag = nullptr;
  bool twoSided = false;
};

uint32_t rendDrawSortKeyBits(const rendDRAW_KEY_INPUT &draw);
