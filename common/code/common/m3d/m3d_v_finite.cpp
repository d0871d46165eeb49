// m3dV::IsFinite: the finiteness test the grid iterators and other callers
// use before turning coordinates into cells.
#include <cstdint>
#include <cstring>

#include "common/m3d/m3d_v.h"

bool m3dV::IsFinite() const {
  const float c[3] = {x, y, z};
  for (float f : c) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if ((bits & 0x7F800000u) == 0x7F800000u) return false;
  }
  return true;
}
