// Threads of the OS layer: creation through one start trampoline, names,
// priorities, affinities and processor counts, the main thread's identity,
// the per-thread variables of the platform (apTHREAD_DATA) and the registry
// of dynamic thread-local slots (apTLS_REGISTRY).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Per-thread platform variables
// ---------------------------------------------------------------------------

// Every thread gets these from a fixed template as it starts (static TLS):
// nothing to construct, so the allocator can use them from the first call.
struct apTHREAD_DATA {
  int32_t memLockDepth;  // allocator calls of this thread inside the allocator lock
  int32_t heapSelector;  // heap index for the next allocator call, -1 the global space
};

// Constant-initialised, so reaching it needs no per-access wrapper call.
extern constinit thread_local apTHREAD_DATA t_apThreadData;
inline apTHREAD_DATA *apGetThreadData() { return &t_apThreadData; }
