// Segment addition: what is left of the old top (nothing, a small-bin chunk
// or a tree chunk), the new top and its foot, and the order of the segment
// list. Each case builds a space inside memory of its own, so the regions
// and their addresses are known exactly.
#include "common/ap/memory/allocator/ap_heap_segments.h"

#include "common/ap/memory/allocator/ap_heap_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kArena = 1 << 16;
constexpr size_t kSpaceBytes = 16384;

size_t ChunkOf(const void *block) { return apSpaceChunkHead(block) & ~uint64_t{7}; }

// A space in the first part of an arena; later regions come from the rest.
struct Arena {
  char *memory = static_cast<char *>(std::aligned_alloc(4096, kArena));
  apHEAP_SPACE *space = apCreateSpaceWithBase(memory, kSpaceBytes);
  ~Arena() { std::free(memory); }

  // Shrinks the top to exactly `left` bytes; returns the old top's address.
  char *ShrinkTopTo(size_t left) {
    const size_t chunk = apSpaceInfo(space).keepcost - left;
    void *block = apSpaceMalloc(space, chunk - 8);
    EXPECT_EQ(ChunkOf(block), chunk);
    EXPECT_EQ(apSpaceInfo(space).keepcost, left);
    return static_cast<char *>(block) - 16 + chunk;
  }
};

void CollectSegments(void *context, void *address, uint32_t, int kind) {
  if (kind == 2) static_cast<std::vector<char *> *>(context)->push_back(static_cast<char *>(address));
}

}  // namespace

TEST(ApHeapSegments, OldTopLeftoverAndNewTop) {
  const struct {
    size_t leftover;
    bool freeChunk;  // false: the old top itself holds the segment record
  } cases[] = {{16, false}, {32, true}, {208, true}, {256, true}, {512, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.leftover);
    Arena arena;
    ASSERT_NE(arena.space, nullptr);
    char *oldTop = arena.ShrinkTopTo(c.leftover);

    // A region 8 bytes off alignment: the top starts 8 bytes in.
    char *region = arena.memory + 32768 + 8;
    const size_t regionSize = 8192;
    apHeapAddSegment(arena.space, region, regionSize, apHEAP_SEGMENT_MAPPED);

    const apSPACE_INFO info = apSpaceInfo(arena.space);
    EXPECT_EQ(info.keepcost, regionSize - 80 - 8);
    size_t footHead;
    std::memcpy(&footHead, region + 8 + info.keepcost + 8, sizeof footHead);
    EXPECT_EQ(footHead, 80u);
    // Every bin, segment and chunk is consistent, the leftover in its bin.
    apSpaceCheckState(arena.space, true);

    EXPECT_EQ(info.ordblks, c.freeChunk ? 2u : 1u);
    if (c.freeChunk) {
      // An exact fit takes the old top's leftover back.
      EXPECT_EQ(apSpaceMalloc(arena.space, c.leftover - 8), oldTop + 16);
    }
    char *fresh = static_cast<char *>(apSpaceMalloc(arena.space, 100));
    EXPECT_EQ(fresh, region + 8 + 16);
    apSpaceFree(arena.space, fresh);
    apSpaceCheckState(arena.space, true);
  }
}

TEST(ApHeapSegments, NewRecordHeadsTheList) {
  Arena arena;
  ASSERT_NE(arena.space, nullptr);
  arena.ShrinkTopTo(512);
  char *first = arena.memory + 24576;
  char *second = arena.memory + 40960;
  apHeapAddSegment(arena.space, first, 8192, apHEAP_SEGMENT_MAPPED);
  // Use most of the first region's top so that its leftover is a tree chunk.
  void *big = apSpaceMalloc(arena.space, apSpaceInfo(arena.space).keepcost - 400);
  ASSERT_NE(big, nullptr);
  apHeapAddSegment(arena.space, second, 8192, apHEAP_SEGMENT_MAPPED);

  std::vector<char *> segments;
  apSpaceWalkAll(arena.space, &segments, CollectSegments);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], second);
  EXPECT_EQ(segments[1], first);
  EXPECT_EQ(segments[2], arena.memory);
  // Bins and top only: the footprint is the system-allocation step's to
  // count, and these regions never came through it.
  apSpaceCheckState(arena.space, false);

  // A block in an older segment frees back into consistent bins.
  apSpaceFree(arena.space, big);
  apSpaceCheckState(arena.space, false);
}

TEST(ApHeapSegmentsDeathTest, ARegionWithNoRoomForATopStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the foot fits: the top's check fails and the heap stops rather
  // than hand out memory from a zero-sized top.
  EXPECT_DEATH(
      {
        Arena arena;
        apHeapAddSegment(arena.space, arena.memory + 32768, 80, apHEAP_SEGMENT_MAPPED);
      },
      "Heap space check failed");
}
