// The linker: module images (compiled just now or read from ".kvlbin" files)
// become classes, global functions, delegates and global objects of a live
// script system. Everything is built in a scratch system over the live
// registry and committed in one step, so a set that fails to link leaves the
// live system as it was.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/pipeline/kvlp_module_image.h"

class kvlSYSTEM;

class kvlLINKER {
public:
  // moduleSet stays the caller's; modules the system has loaded already are
  // skipped.
  kvlLINKER(const kvlMODULE_IMAGES &moduleSet, kvlSYSTEM *live);
  ~kvlLINKER();
  kvlLINKER(const kvlLINKER &) = delete;
  kvlLINKER &operator=(const kvlLINKER &) = delete;

  // True when every module of the set reached the live system. On failure
  // (classes whose parents form a cycle or cannot be found, an index that
  // does not fit the records it names, code the verifier refuses) the reason
  // is logged on "kvl/link", kept in GetError and nothing is committed.
  bool Link();
  const dsSTRING &GetError() const { return error; }

private:
  struct IMPL;
  IMPL *impl;
  dsSTRING error;
};
