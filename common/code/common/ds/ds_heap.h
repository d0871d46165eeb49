// The one place where the ds containers take and give back heap blocks, so
// every string, map and array block goes through the same allocator entry.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace dsHeap {

inline void *Alloc(size_t size) { return malloc(size ? size : 1); }
inline void *Realloc(void *block, size_t size) { return realloc(block, size ? size : 1); }
inline void Free(void *block) { free(block); }

}  // namespace dsHeap
