// Heap spaces: chunk sizing, the small, tree, victim and top paths, direct
// mapping, in-place resizing, aligned blocks, trimming, walks and the stops
// on misuse. Each test works in a space of its own.
#include "common/ap/memory/allocator/ap_heap_space.h"

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/os/plat_os.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <random>
#include <vector>

namespace {

// Chunk size recorded in a block's header.
size_t ChunkOf(const void *block) { return apSpaceChunkHead(block) & ~uint64_t{7}; }

struct SpaceFixture : testing::Test {
  apHEAP_SPACE *space = nullptr;
  void SetUp() override {
    space = apCreateSpace(0, 0);
    ASSERT_NE(space, nullptr);
  }
  void TearDown() override { apDestroySpace(space); }
};

using ApHeapSpace = SpaceFixture;

}  // namespace

TEST_F(ApHeapSpace, RequestSizesMapToChunkSizes) {
  const struct {
    size_t request, chunk;
  } cases[] = {{0, 32}, {1, 32}, {22, 32}, {23, 32}, {24, 32}, {25, 48}, {40, 48}, {232, 240}, {233, 256}, {1000, 1008}};
  for (const auto &c : cases) {
    void *p = apSpaceMalloc(space, c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ChunkOf(p), c.chunk) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(apSpaceUsableSize(p), c.chunk - 8);
    std::memset(p, 0xAB, c.request);
    apSpaceFree(space, p);
  }
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, FreedSmallChunksAreReusedExactlyAndTreeChunksBestFit) {
  void *a = apSpaceMalloc(space, 100);
  void *guard1 = apSpaceMalloc(space, 8);
  void *b = apSpaceMalloc(space, 100);
  void *guard2 = apSpaceMalloc(space, 8);
  void *big1 = apSpaceMalloc(space, 2000);
  void *g3 = apSpaceMalloc(space, 8);
  void *big2 = apSpaceMalloc(space, 1000);
  void *g4 = apSpaceMalloc(space, 8);
  apSpaceFree(space, a);
  apSpaceFree(space, b);
  // Same bin: one of the freed chunks comes back.
  void *c = apSpaceMalloc(space, 100);
  EXPECT_TRUE(c == a || c == b);

  // Large free chunks of 1 KiB and 2 KiB between guards: a 900-byte request
  // takes the 1 KiB one (best fit), not the larger.
  apSpaceFree(space, big1);
  apSpaceFree(space, big2);
  void *fit = apSpaceMalloc(space, 900);
  EXPECT_EQ(fit, big2);
  apSpaceCheckState(space, true);
  for (void *p : {c, guard1, guard2, g3, g4, fit}) apSpaceFree(space, p);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, ReallocShrinksInPlaceAndGrowsIntoTheTop) {
  void *p = apSpaceMalloc(space, 1000);
  std::memset(p, 7, 1000);
  void *q = apSpaceRealloc(space, p, 100);
  EXPECT_EQ(q, p);
  EXPECT_EQ(ChunkOf(q), 112u);
  // The block now borders the top (its tail went back there): growing keeps it.
  void *r = apSpaceRealloc(space, q, 20000);
  EXPECT_EQ(r, p);
  EXPECT_EQ(static_cast<unsigned char *>(r)[99], 7);
  // A block that must move keeps its contents and the requested alignment.
  void *blocker = apSpaceMalloc(space, 16);
  void *s = apSpaceMalloc(space, 64);
  void *blocker2 = apSpaceMalloc(space, 16);
  std::memset(s, 9, 64);
  void *t = apSpaceRealloc(space, s, 5000, 64);
  EXPECT_NE(t, s);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 64, 0u);
  EXPECT_EQ(static_cast<unsigned char *>(t)[63], 9);
  EXPECT_EQ(apSpaceRealloc(space, t, ~size_t{0} - 100), nullptr);
  for (void *x : {r, blocker, blocker2, t}) apSpaceFree(space, x);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, MemalignRoundsTheAlignmentUp) {
  const struct {
    size_t asked, guaranteed;
  } cases[] = {{16, 16}, {24, 32}, {32, 32}, {48, 64}, {100, 128}, {4096, 4096}, {65536, 65536}};
  std::vector<void *> blocks;
  for (const auto &c : cases) {
    void *p = apSpaceMemalign(space, c.asked, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.guaranteed, 0u) << c.asked;
    blocks.push_back(p);
  }
  // Alignment 16 is an ordinary allocation: the chunk holds no lead or tail.
  EXPECT_EQ(ChunkOf(blocks[0]), 48u);
  apSpaceCheckState(space, true);
  for (void *p : blocks) apSpaceFree(space, p);
  apSpaceCheckState(space, true);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(apSpaceValloc(space, 10)) % platPageSize(), 0u);
}

TEST_F(ApHeapSpace, LargeRequestsGetTheirOwnRegionAndGiveItBack) {
  const uint64_t before = apSpaceFootprint(space);
  void *small = apSpaceMalloc(space, 256 * 1024 - 64);  // chunk just below the threshold
  EXPECT_FALSE(apSpaceIsMappedBlock(small));
  void *big = apSpaceMalloc(space, 256 * 1024);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(apSpaceIsMappedBlock(big));
  EXPECT_EQ(apSpaceUsableSize(big), ChunkOf(big) - 16);
  std::memset(big, 1, 256 * 1024);
  const uint64_t withBig = apSpaceFootprint(space);
  EXPECT_GE(withBig, before + 256 * 1024);
  EXPECT_GT(apSpaceInfo(space).hblkhd, 256u * 1024);
  // A mapped block that is large enough stays where it is.
  EXPECT_EQ(apSpaceRealloc(space, big, 250 * 1024), big);
  apSpaceFree(space, big);
  EXPECT_LT(apSpaceFootprint(space), withBig);
  apSpaceFree(space, small);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, CallocOverflowFailsAndZeroes) {
  EXPECT_EQ(apSpaceCalloc(space, size_t{1} << 33, size_t{1} << 32), nullptr);
  unsigned char *p = static_cast<unsigned char *>(apSpaceMalloc(space, 500));
  std::memset(p, 0xFF, 500);
  apSpaceFree(space, p);
  unsigned char *z = static_cast<unsigned char *>(apSpaceCalloc(space, 100, 5));
  for (int i = 0; i < 500; ++i) ASSERT_EQ(z[i], 0);
  apSpaceFree(space, z);
  EXPECT_EQ(apSpaceMalloc(space, apSPACE_MAX_REQUEST), nullptr);
}

TEST_F(ApHeapSpace, GrowsAcrossSegmentsAndReusesWhatIsFreed) {
  std::vector<void *> blocks;
  for (int i = 0; i < 400; ++i) {
    void *p = apSpaceMalloc(space, 20000);  // below the mapping threshold
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xFF, 20000);
    blocks.push_back(p);
  }
  EXPECT_GE(apSpaceSystemBytes(space), 400u * 20000);
  EXPECT_EQ(apSpaceSystemBytes(space), apSpaceFootprint(space));
  apSpaceCheckState(space, true);
  for (size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(static_cast<unsigned char *>(blocks[i])[19999], i & 0xFF);
  const uint64_t peak = apSpaceFootprint(space);
  for (void *p : blocks) apSpaceFree(space, p);
  apSpaceCheckState(space, true);
  apSPACE_INFO info = apSpaceInfo(space);
  // Every freed byte is either free in the space or back with the system
  // (segments that became wholly free are released).
  EXPECT_GE(info.fordblks + (peak - apSpaceFootprint(space)), 400u * 20000);
  EXPECT_EQ(info.uordblks + info.fordblks, apSpaceFootprint(space));
  EXPECT_LT(info.uordblks, 4096u);
  // The same load again needs no more than it did the first time.
  for (void *&p : blocks) p = apSpaceMalloc(space, 20000);
  EXPECT_LE(apSpaceFootprint(space), peak);
  EXPECT_EQ(apSpaceMaxFootprint(space), peak);
  for (void *p : blocks) apSpaceFree(space, p);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, RandomWorkloadKeepsEveryBlockIntact) {
  std::mt19937 rng(1234);
  struct Live {
    unsigned char *p;
    size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 5 || live.empty()) {
      size_t n = rng() % 4 == 0 ? rng() % 70000 : rng() % 300;
      auto *p = static_cast<unsigned char *>(rng() % 8 == 0 ? apSpaceMemalign(space, 64, n) : apSpaceMalloc(space, n));
      ASSERT_NE(p, nullptr);
      unsigned char fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else if (op < 8) {
      size_t i = rng() % live.size();
      for (size_t k = 0; k < live[i].n; k += 97) ASSERT_EQ(live[i].p[k], live[i].fill);
      apSpaceFree(space, live[i].p);
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      size_t n = rng() % 5000;
      auto *p = static_cast<unsigned char *>(apSpaceRealloc(space, live[i].p, n));
      ASSERT_NE(p, nullptr);
      size_t kept = n < live[i].n ? n : live[i].n;
      for (size_t k = 0; k < kept; k += 97) ASSERT_EQ(p[k], live[i].fill);
      std::memset(p, live[i].fill, n);
      live[i].p = p;
      live[i].n = n;
    }
    if (step % 2000 == 0) apSpaceCheckState(space, true);
  }
  for (auto &l : live) apSpaceFree(space, l.p);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, IndependentAllocationsAreAdjacentChunks) {
  size_t sizes[3] = {10, 100, 1000};
  void **parts = apSpaceIndependentComalloc(space, 3, sizes, nullptr);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(static_cast<char *>(parts[1]) - static_cast<char *>(parts[0]), 32);
  EXPECT_EQ(static_cast<char *>(parts[2]) - static_cast<char *>(parts[1]), 112);
  void *zeroed[4];
  ASSERT_EQ(apSpaceIndependentCalloc(space, 4, 24, zeroed), zeroed);
  for (void *z : zeroed)
    for (int i = 0; i < 24; ++i) ASSERT_EQ(static_cast<unsigned char *>(z)[i], 0);
  apSpaceCheckState(space, true);
  for (int i = 0; i < 3; ++i) apSpaceFree(space, parts[i]);
  apSpaceFree(space, parts);
  for (void *z : zeroed) apSpaceFree(space, z);
  apSpaceCheckState(space, true);
}

TEST_F(ApHeapSpace, WalksSeeEveryUsedBlockOnce) {
  void *a = apSpaceMalloc(space, 50);
  void *b = apSpaceMalloc(space, 500);
  void *c = apSpaceMalloc(space, 5);
  apSpaceFree(space, b);
  struct Seen {
    std::vector<void *> used;
    int segments = 0, freeChunks = 0, usedChunks = 0;
  } seen;
  apSpaceWalkUsed(space, &seen, [](void *ctx, void *block, uint32_t size, void *same) {
    auto *s = static_cast<Seen *>(ctx);
    EXPECT_EQ(block, same);
    EXPECT_EQ(size, ChunkOf(block) - 16);
    s->used.push_back(block);
  });
  // The space's own state chunk is in use too.
  EXPECT_EQ(seen.used.size(), 3u);
  EXPECT_NE(std::find(seen.used.begin(), seen.used.end(), a), seen.used.end());
  EXPECT_NE(std::find(seen.used.begin(), seen.used.end(), c), seen.used.end());
  apSpaceWalkAll(space, &seen, [](void *ctx, void *, uint32_t, int kind) {
    auto *s = static_cast<Seen *>(ctx);
    (kind == 2 ? s->segments : kind == 1 ? s->freeChunks : s->usedChunks)++;
  });
  EXPECT_EQ(seen.segments, 1);
  EXPECT_EQ(seen.freeChunks, 1);
  EXPECT_EQ(seen.usedChunks, 3);
  apSpaceFree(space, a);
  apSpaceFree(space, c);
}

TEST_F(ApHeapSpace, StatisticsLinesAndInformationRecord) {
  void *p = apSpaceMalloc(space, 1000);
  const apSPACE_INFO info = apSpaceInfo(space);
  EXPECT_EQ(info.keepcost, info.fordblks - 80);  // only the top is free
  EXPECT_EQ(info.ordblks, 1u);
  EXPECT_EQ(info.smblks + info.hblks + info.fsmblks, 0u);
  EXPECT_EQ(info.usmblks, apSpaceMaxFootprint(space));
  testing::internal::CaptureStderr();
  apSpacePrintStats(space);
  const std::string text = testing::internal::GetCapturedStderr();
  char expected[160];
  std::snprintf(expected, sizeof(expected), "max system bytes = %10lu\nsystem bytes     = %10lu\nin use bytes     = %10lu\n",
                static_cast<unsigned long>(apSpaceMaxFootprint(space)), static_cast<unsigned long>(apSpaceFootprint(space)),
                static_cast<unsigned long>(info.uordblks));
  EXPECT_EQ(text, expected);
  apSpaceFree(space, p);
}

TEST(ApHeapSpaceParams, GranularityMustBeAPowerOfTwoOfAtLeastAPage) {
  const size_t page = platPageSize();
  EXPECT_EQ(apSpaceSetParam(apSPACE_PARAM_GRANULARITY, page * 3), 0);
  EXPECT_EQ(apSpaceSetParam(apSPACE_PARAM_GRANULARITY, page / 2), 0);
  EXPECT_EQ(apSpaceSetParam(apSPACE_PARAM_GRANULARITY, platAllocationGranularity()), 1);
  EXPECT_EQ(apSpaceSetParam(7, 1), 0);
}

TEST(ApHeapSpaceParams, SpaceInCallerMemoryIsNeverReleased) {
  alignas(16) static char arena[64 * 1024];
  EXPECT_EQ(apCreateSpaceWithBase(arena, 992), nullptr);
  apHEAP_SPACE *s = apCreateSpaceWithBase(arena, sizeof(arena));
  ASSERT_NE(s, nullptr);
  void *p = apSpaceMalloc(s, 1000);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(static_cast<char *>(p), arena);
  EXPECT_LT(static_cast<char *>(p), arena + sizeof(arena));
  apSpaceFree(s, p);
  apSpaceCheckState(s, true);
  EXPECT_EQ(apDestroySpace(s), 0u);
}

TEST(ApHeapSpaceParams, ASpaceInCallerMemoryGrowsIntoNewSegments) {
  // Caller memory is never extended, so growth past it always adds a segment
  // and closes the old one with a record and fenceposts.
  alignas(16) static char arena[32 * 1024];
  apHEAP_SPACE *s = apCreateSpaceWithBase(arena, sizeof(arena));
  ASSERT_NE(s, nullptr);
  std::vector<unsigned char *> blocks;
  for (int i = 0; i < 200; ++i) {
    auto *p = static_cast<unsigned char *>(apSpaceMalloc(s, 1000));
    ASSERT_NE(p, nullptr);
    std::memset(p, i, 1000);
    blocks.push_back(p);
  }
  int outside = 0;
  for (unsigned char *p : blocks) outside += (p < reinterpret_cast<unsigned char *>(arena) || p >= reinterpret_cast<unsigned char *>(arena) + sizeof(arena));
  EXPECT_GT(outside, 150);
  EXPECT_GT(apSpaceSystemBytes(s), sizeof(arena) + 150 * 1000);
  apSpaceCheckState(s, true);
  int segments = 0;
  apSpaceWalkAll(s, &segments, [](void *ctx, void *, uint32_t, int kind) { *static_cast<int *>(ctx) += kind == 2; });
  EXPECT_GE(segments, 2);
  for (size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(blocks[i][999], i & 0xFF);
  for (size_t i = 0; i < blocks.size(); i += 2) apSpaceFree(s, blocks[i]);
  apSpaceCheckState(s, true);
  for (size_t i = 1; i < blocks.size(); i += 2) apSpaceFree(s, blocks[i]);
  apSpaceCheckState(s, true);
  // Only the segments the space mapped itself go back.
  const uint64_t mapped = apSpaceSystemBytes(s) - sizeof(arena);
  EXPECT_EQ(apDestroySpace(s), mapped);
}

TEST(ApHeapSpaceNotes, NotesRoundTripAndDetectDamage) {
  alignas(16) unsigned char chunk[256] = {};
  uint64_t head = 256 | 1;  // a free 256-byte chunk
  std::memcpy(chunk + 8, &head, 8);
  const char note[] = "boot 7";  // 7 bytes with its zero, plus 2 checksum bytes
  ASSERT_TRUE(apChunkStoreNote(chunk, note, sizeof(note) + 2));
  char out[16] = {};
  ASSERT_TRUE(apChunkLoadNote(chunk + 8, out, sizeof(note) + 2));
  EXPECT_STREQ(out, note);
  chunk[64] ^= 1;
  EXPECT_FALSE(apChunkLoadNote(chunk + 8, out, sizeof(note) + 2));
  EXPECT_FALSE(apChunkStoreNote(chunk, note, 256 - 64 + 1));  // does not fit
  const unsigned char words[6] = {1, 0, 2, 0, 0xFF, 0xFF};
  EXPECT_EQ(apNoteChecksum(words, 6), 0xDEAD + 1 + 2);
}

TEST(ApHeapSpaceDeathTest, DoubleFreeAndForeignBlocksStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        apHEAP_SPACE *s = apCreateSpace(0, 0);
        void *p = apSpaceMalloc(s, 100);
        void *q = apSpaceMalloc(s, 100);
        apSpaceFree(s, p);
        apSpaceFree(s, p);
        (void)q;
      },
      "Heap space check failed");
  EXPECT_DEATH(
      {
        apHEAP_SPACE *s = apCreateSpace(0, 0);
        char *p = static_cast<char *>(apSpaceMalloc(s, 100));
        apSpaceMalloc(s, 100);
        std::memset(p - 8, 0, 8);  // an overrun from the block before wipes the header
        apSpaceFree(s, p);
      },
      "Heap space check failed");
  EXPECT_DEATH(
      {
        apHEAP_SPACE *s = apCreateSpace(0, 0);
        char *p = static_cast<char *>(apSpaceMalloc(s, 100));
        char *q = static_cast<char *>(apSpaceMalloc(s, 100));
        apSpaceFree(s, q);
        // Overrun into the free neighbour: its size no longer matches its foot.
        std::memset(p + 100, 0x41, 24);
        apSpaceCheckState(s, true);
      },
      "Heap space check failed");
}

TEST(ApHeapSpaceDeathTest, GlobalHeapCheckCatchesCorruption) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  apMemCheckFull();  // the process's own heap is sound
  EXPECT_DEATH(
      {
        char *p = static_cast<char *>(apMalloc(40));
        char *q = static_cast<char *>(apMalloc(300));
        char *r = static_cast<char *>(apMalloc(40));
        apFree(q);
        std::memset(p, 0x41, 64);  // runs over q's header
        apMemCheckFull();
        (void)r;
      },
      "Heap space check failed");
}
