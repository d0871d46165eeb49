// The one place where the ds containers of this folder take and give back
// heap blocks: the engine allocator, which stops the process rather than
// return null when memory runs out.
#pragma once

#include <cstddef>

#include "common/ap/memory/allocator/ap_dlalloc.h"

namespace dsHeap {

inline void *Alloc(size_t size) { return apMalloc(size); }
inline void *Realloc(void *block, size_t size) { return apRealloc(block, size ? size : 1); }
inline void Free(void *block) {
  if (block) apFree(block);
}

}  // namespace dsHeap
