// Heap spaces: the general-purpose allocator under apMalloc. Boundary-tagged
// chunks carved from regions of virtual memory, exact-fit small bins, bitwise
// tries for large sizes, a designated victim, a top chunk, segment lists and
// directly mapped large blocks, with consistency checks (on every operation in
// debug and sanitizer builds). A heap space takes no lock: the caller
// serialises every call (apMalloc holds the heap lock around each one). A null
// space argument means the global space.
#pragma once

#include <cstddef>
#include <cstdint>

struct apHEAP_SPACE;

// Space information record, ten fields in this order.
struct apSPACE_INFO {
  uint64_t arena;     // bytes of all chunks in the segments, top and its foot included
  uint64_t ordblks;   // free chunks, the top included
  uint64_t smblks;    // 0
  uint64_t hblks;     // 0
  uint64_t hblkhd;    // bytes in directly mapped chunks
  uint64_t usmblks;   // maximum footprint
  uint64_t fsmblks;   // 0
  uint64_t uordblks;  // bytes in use
  uint64_t fordblks;  // free bytes
  uint64_t keepcost;  // top size
};

// Requests at or above this size are refused.
constexpr size_t apSPACE_MAX_REQUEST = ~size_t{0} - 127;

// Parameters for apSpaceSetParam.
enum : int { apSPACE_PARAM_TRIM_THRESHOLD = -1, apSPACE_PARAM_GRANULARITY = -2, apSPACE_PARAM_MMAP_THRESHOLD = -3 };

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------

void *apSpaceMalloc(apHEAP_SPACE *space, size_t size);
void apSpaceFree(apHEAP_SPACE *space, void *block);
// Null when count x size overflows.
void *apSpaceCalloc(apHEAP_SPACE *space, size_t count, size_t size);
// Resizes keeping the alignment (16 for the plain form); a null block is an
// allocation with that alignment.
void *apSpaceRealloc(apHEAP_SPACE *space, void *block, size_t size, size_t alignment = 16);
void *apSpaceMemalign(apHEAP_SPACE *space, size_t alignment, size_t size);
void *apSpaceValloc(apHEAP_SPACE *space, size_t size);
void *apSpacePvalloc(apHEAP_SPACE *space, size_t size);
// count blocks carved from one allocation; with a null pointer array the
// array itself is placed at the end of that allocation and returned.
void **apSpaceIndependentCalloc(apHEAP_SPACE *space, size_t count, size_t elementSize, void **chunks);
void **apSpaceIndependentComalloc(apHEAP_SPACE *space, size_t count, const size_t *sizes, void **chunks);

// ---------------------------------------------------------------------------
// Space management and statistics
// ---------------------------------------------------------------------------

// Returns free memory above pad to the system; bytes released (low 32 bits).
uint32_t apSpaceTrim(apHEAP_SPACE *space, size_t pad);
apSPACE_INFO apSpaceInfo(apHEAP_SPACE *space);
void apSpacePrintStats(apHEAP_SPACE *space);
uint64_t apSpaceFootprint(apHEAP_SPACE *space);
uint64_t apSpaceMaxFootprint(apHEAP_SPACE *space);
uint64_t apSpaceMaxFootprintOf(apHEAP_SPACE *space);
uint64_t apSpaceSystemBytes(apHEAP_SPACE *space);
// Chunk size less its overhead for an in-use block, else 0.
size_t apSpaceUsableSize(const void *block);
// 1 when the parameter was set, 0 otherwise.
int apSpaceSetParam(int param, size_t value);

// A space in a fresh region of (capacity + 992) bytes rounded to granules, or
// two granules for capacity 0; null when the region cannot be had.
apHEAP_SPACE *apCreateSpace(size_t capacity, int locked);
// A space inside caller memory (never released by the space).
apHEAP_SPACE *apCreateSpaceWithBase(void *base, size_t capacity);
// Releases every releasable segment; returns the bytes released.
size_t apDestroySpace(apHEAP_SPACE *space);
// Marks the first segment of a space as releasable by trimming.
void apSpaceMarkFirstSegmentMapped(apHEAP_SPACE *space);

// ---------------------------------------------------------------------------
// Walks, checks and dumps
// ---------------------------------------------------------------------------

typedef void (*apSPACE_WALK_USED)(void *context, void *block, uint32_t size, void *sameBlock);
typedef void (*apSPACE_WALK_ALL)(void *context, void *address, uint32_t size, int kind);
void apSpaceWalkUsed(apHEAP_SPACE *space, void *context, apSPACE_WALK_USED callback);
void apSpaceWalkAll(apHEAP_SPACE *space, void *context, apSPACE_WALK_ALL callback);
// Full check of the global space, then one line per free chunk and the
// statistics lines, on standard error.
void apDumpFreeChunks();
// State check; with full the chunks of every segment are traversed as well.
// A failed check stops the process.
void apSpaceCheckState(apHEAP_SPACE *space, bool full);

// Chunk header queries used by the allocator's accounting.
uint64_t apSpaceChunkHead(const void *block);
// The head word of an in-use block, for the allocator's thread caches: they
// read a block's chunk size from it without a call (and without the lock:
// the size of an in-use chunk does not change).
// The words are read with relaxed atomic loads: a neighbour's free or split
// rewrites the other bits of the same words under the heap lock while the
// owner reads, and only an atomic access on both sides makes that defined
// (on x86-64 both are plain moves).
inline uint64_t apSpaceLoadHead(const void *block) {
  return __atomic_load_n(static_cast<const uint64_t *>(block) - 1, __ATOMIC_RELAXED);
}
// Head flags: previous chunk in use, this chunk in use. The space changes the
// first of an in-use chunk's head when its neighbour comes and goes, under
// the caller's lock: nobody else may write an in-use head.
constexpr uint64_t apSPACE_PINUSE_BIT = 1;
constexpr uint64_t apSPACE_CINUSE_BIT = 2;
// Reports heap damage found outside the space (a bad block handed to the
// allocator) and stops the process as a failed check does.
[[noreturn]] void apSpaceDamaged(const char *what);
bool apSpaceIsMappedBlock(const void *block);
// The least address the global space ever obtained (0 before the first).
uintptr_t apSpaceLeastAddress(apHEAP_SPACE *space);

// ---------------------------------------------------------------------------
// Chunk notes
// ---------------------------------------------------------------------------

// A short checksummed note kept inside a large free chunk's body.
bool apChunkStoreNote(void *chunk, const void *source, size_t length);
bool apChunkLoadNote(void *chunkHead, void *destination, size_t length);
uint16_t apNoteChecksum(const void *bytes, size_t length);
