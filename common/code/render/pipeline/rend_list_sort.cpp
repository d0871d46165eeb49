// Render-list comparators and draw sort keys.
#include "render/pipeline/rend_list_sort.h"

#include <cstring>

namespace {
float Volume(const rendLIST_OBJ &o) {
  const m3dV &e = o.geometryExtents ? *o.geometryExtents : o.extents;
  return e.x * e.y * e.z;
}

int32_t Sign(float d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

m3dV Centre(const rendLIST_OBJ &o) {
  m3dV c = o.origin;
  const float half[3] = {o.extents.x * 0.5f, o.extents.y * 0.5f, o.extents.z * 0.5f};
  for (int32_t i = 0; i < 3; ++i) c += o.axis[i] * half[i];
  return c;
}
}  // namespace

int32_t rendCompareVolumeLargestFirst(const rendLIST_OBJ &a, const rendLIST_OBJ &b) {
  return Sign(Volume(b) - Volume(a));
}

int32_t rendCompareVolumeSmallestFirst(const rendLIST_OBJ &a, const rendLIST_OBJ &b) {
  return Sign(Volume(a) - Volume(b));
}

int32_t rendDISTANCE_ORDER::operator()(const rendLIST_OBJ &a, const rendLIST_OBJ &b) const {
  const m3dV ref = (reference.bll + reference.fur) * 0.5f;
  const m3dV pa = usePosition ? a.position : Centre(a);
  const m3dV pb = usePosition ? b.position : Centre(b);
  return Sign(m3dLengthSq(pa - ref) - m3dLengthSq(pb - ref));
}

int32_t rendCompareRenderKey(const rendKEYED_ITEM &a, const rendKEYED_ITEM &b) {
  if (int32_t d = (a.key >> 8) - (b.key >> 8)) return d;
  if (int32_t d = (a.key & 0x80) - (b.key & 0x80)) return d;
  if (int32_t d = (a.key & 0x40) - (b.key & 0x40)) return d;
  if (a.value < b.low) return -1;
  if (a.value > b.high) return 1;
  if ((b.flags & ~a.flags) == 0) return 0;
  return static_cast<int32_t>(a.key) - static_cast<int32_t>(b.key);
}

uint32_t rendDrawSortKeyBits(const rendDRAW_KEY_INPUT &draw) {
  uint32_t key = draw.streamFlags & (rendKEY_STREAM0 | rendKEY_STREAM1);
  if (draw.shaderClass == 0) key |= rendKEY_SHADER_BASIC;
  else if (draw.shaderClass == 1 || draw.shaderClass == 2) key |= rendKEY_SHADER_LIT;
  if (draw.transparent) key |= rendKEY_TRANSPARENT;
  if (draw.materialTag && std::strcmp(draw.materialTag, "1") == 0) key |= rendKEY_MATERIAL_TAG;
  if (draw.twoSided) key |= rendKEY_TWO_SIDED;
  return key;
}
