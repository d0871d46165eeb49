// Segment addition for heap spaces: how a space takes in a region of memory
// that touches none of its segments. The step itself lives with the rest of
// the chunk code in ap_heap_space.cpp, which owns the space's layout.
#pragma once

#include <cstddef>
#include <cstdint>

struct apHEAP_SPACE;

// Segment record flags.
enum : uint32_t {
  apHEAP_SEGMENT_MAPPED = 1,    // the region came from the system's memory mapping
  apHEAP_SEGMENT_EXTERNAL = 8,  // caller memory: never merged, never released
};

/*
  apHeapAddSegment: the region [base, base + size) becomes the space's top and
  the head of its segment list. The segment that held the old top is closed:
  a 48-byte chunk near its end keeps the previous head record, fencepost heads
  fill the rest, and what lies between the old top and that chunk goes to the
  bins as an ordinary free chunk. A null space means the global one.

  The caller holds the allocator lock and passes a region that is neither
  adjacent to the end nor to the start of an existing segment (those merge
  instead). A failed consistency check stops the process: the heap is
  damaged then and must not hand out more memory.
*/
void apHeapAddSegment(apHEAP_SPACE *space, void *base, size_t size, uint32_t flags);
