// Where the streams take their buffers and cache blocks from: the engine
// allocator, in one place so that every stream file agrees.
#pragma once

#include <cstddef>
#include <cstdlib>

inline void *apStreamAlloc(size_t bytes) { return std::malloc(bytes); }
inline void *apStreamRealloc(void *block, size_t bytes) { return std::realloc(block, bytes); }
inline void apStreamFree(void *block) { std::free(block); }
inline void *apStreamAllocAligned(size_t bytes, size_t alignment) {
  return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
inline void apStreamFreeAligned(void *block) { std::free(block); }
