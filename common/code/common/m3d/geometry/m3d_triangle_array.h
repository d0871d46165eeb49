// A growable list of triangles given by their three corners, filled by index
// by whoever extracts them (scene geometry, collision meshes) and trimmed to
// the count actually written.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

// Three corners per entry, written by index and finished by its owner.
class m3dTRIANGLE_ARRAY {
public:
  struct TRIANGLE {
    m3dV corner[3];
  };
  virtual ~m3dTRIANGLE_ARRAY() = default;
  void Resize(int32_t n) { entries_.Resize(n); }
  void Set(int32_t i, const TRIANGLE &t) { if (i >= 0 && i < entries_.Length()) entries_[i] = t; }
  // Keeps the entries written so far (count) and drops the spare ones.
  virtual void Finish(int32_t count) { if (count >= 0 && count < entries_.Length()) entries_.Resize(count); }
  int32_t Length() const { return entries_.Length(); }
  const TRIANGLE &operator[](int32_t i) const { return entries_[i]; }

private:
  dsARRAY<TRIANGLE> entries_;
};
