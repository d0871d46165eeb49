// txmRT_DESC: the description of a pooled render target, as the render-target
// manager keeps it. The meaning of the flags, values and size classes is the
// manager's; this only fills the record.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

struct txmRT_DESC {
  txmRT_DESC(const char *name, uint64_t flags, int32_t value1, int32_t value2, int32_t format, int32_t sizeClass,
             uint8_t option);

  dsSTRING name;
  uint64_t flags = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t format = 0;
  int32_t unset1 = -1;
  int32_t unset2 = -1;
  int32_t sizeClass = 0;
  int32_t unset3 = -1;
  uint8_t option = 0;
  int64_t unset64 = -1;
  int32_t width = 0;     // filled by the manager
  int32_t height = 0;
  void *target = nullptr;
};
