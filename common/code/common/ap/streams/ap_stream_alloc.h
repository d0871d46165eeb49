// Where the streams take their buffers and cache blocks from: the engine
// allocator, in one place so that every stream file agrees.
#pragma once

#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <cstddef>

inline void *apStreamAlloc(size_t bytes) { return apMalloc(bytes); }
inline void *apStreamRealloc(void *block, size_t bytes) { return apRealloc(block, bytes); }
inline void apStreamFree(void *block) {
  if (block) apFree(block);
}
inline void *apStreamAllocAligned(size_t bytes, size_t alignment) { return apMallocAligned(bytes, alignment); }
inline void apStreamFreeAligned(void *block) {
  if (block) apFreeAligned(block);
}
