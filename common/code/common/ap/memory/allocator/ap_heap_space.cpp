// Interim heap space over the C run-time heap, keeping the chunk header that
// the allocator's accounting reads; replaced by the segment-based space.
#include "common/ap/memory/allocator/ap_heap_space.h"

#include <cstdlib>
#include <cstring>

struct apHEAP_SPACE {
  int unused;
};

static uint64_t ChunkSize(size_t n) { return n < 23 ? 32 : (n + 23) & ~uint64_t{15}; }

static void **Header(const void *block) { return const_cast<void **>(static_cast<void *const *>(block) - 2); }

static void *Place(void *base, size_t offset, size_t n) {
  char *block = static_cast<char *>(base) + offset;
  Header(block)[0] = base;
  Header(block)[1] = reinterpret_cast<void *>(ChunkSize(n) | 3);
  return block;
}

void *apSpaceMalloc(apHEAP_SPACE *, size_t size) {
  if (size >= apSPACE_MAX_REQUEST) return nullptr;
  void *base = std::malloc(size + 16);
  return base ? Place(base, 16, size) : nullptr;
}

void apSpaceFree(apHEAP_SPACE *, void *block) {
  if (block) std::free(Header(block)[0]);
}

void *apSpaceMemalign(apHEAP_SPACE *space, size_t alignment, size_t size) {
  if (alignment <= 16) return apSpaceMalloc(space, size);
  size_t a = 32;
  while (a < alignment) a <<= 1;
  if (size >= apSPACE_MAX_REQUEST - a) return nullptr;
  void *base = nullptr;
  if (posix_memalign(&base, a, size + a) != 0) return nullptr;
  return Place(base, a, size);
}

void *apSpaceRealloc(apHEAP_SPACE *space, void *block, size_t size, size_t alignment) {
  if (!block) return apSpaceMemalign(space, alignment, size);
  if (size >= apSPACE_MAX_REQUEST) return nullptr;
  void *fresh = apSpaceMemalign(space, alignment, size);
  if (!fresh) return nullptr;
  size_t old = (reinterpret_cast<uint64_t>(Header(block)[1]) & ~uint64_t{7}) - 8;
  std::memcpy(fresh, block, old < size ? old : size);
  apSpaceFree(space, block);
  return fresh;
}

uint64_t apSpaceChunkHead(const void *block) { return reinterpret_cast<uint64_t>(Header(block)[1]); }
bool apSpaceIsMappedBlock(const void *) { return false; }
uintptr_t apSpaceLeastAddress(apHEAP_SPACE *) { return 0; }
apSPACE_INFO apSpaceInfo(apHEAP_SPACE *) { return apSPACE_INFO{}; }
uint64_t apSpaceFootprint(apHEAP_SPACE *) { return 0; }
uint64_t apSpaceSystemBytes(apHEAP_SPACE *) { return 0; }
uint32_t apSpaceTrim(apHEAP_SPACE *, size_t) { return 0; }
void apSpaceCheckState(apHEAP_SPACE *, bool) {}
apHEAP_SPACE *apCreateSpace(size_t, int) {
  static apHEAP_SPACE extra;
  return &extra;
}
void apSpaceMarkFirstSegmentMapped(apHEAP_SPACE *) {}
