// The engine allocator: counters, the one-call heap selector, nesting of the
// allocator lock, the null and zero cases, the fatal entries and the stops on
// exhaustion.
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_sync.h"
#include "platform/os/plat_os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks of exact block sizes and of which requests are mapped directly hold
// for a heap that nothing else in the process has used yet: the first fit of
// a request in a used heap may be a larger free chunk. Such a check runs in a
// fresh copy of this program (the threadsafe death-test style starts the
// program again rather than forking this process with its heap).
template <class F>
void InFreshHeap(F body) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

TEST(ApDlalloc, ZeroSizeGivesDistinctMinimumBlocks) {
  void *a = apMalloc(0);
  void *b = apMalloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(apMemBlockSize(a), 24u);  // the 32-byte minimum chunk less its header
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  apFree(a);
  apFree(b);
}

TEST(ApDlalloc, CounterReturnsToItsValueAndReallocCountsOnlyTheNewBlock) {
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
  void *p = apMalloc(100);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before + static_cast<int64_t>(apMemBlockSize(p)));
  std::memset(p, 0x5A, 100);
  p = apRealloc(p, 5000);
  EXPECT_EQ(static_cast<unsigned char *>(p)[99], 0x5A);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before + static_cast<int64_t>(apMemBlockSize(p)));
  EXPECT_EQ(apRealloc(p, 0), nullptr);  // frees
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);

  void *q = apRealloc(nullptr, 40);  // as apMalloc
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before + static_cast<int64_t>(apMemBlockSize(q)));
  apFree(q);
  apFree(nullptr);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
  EXPECT_EQ(apMemGetUsed(7), 0);
}

TEST(ApDlalloc, AlignedAndZeroedBlocks) {
  for (size_t alignment : {16u, 24u, 32u, 64u, 256u, 4096u}) {
    void *p = apMallocAligned(100, alignment);
    size_t expected = alignment <= 16 ? 16 : alignment == 24 ? 32 : alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << alignment;
    p = apReallocAligned(p, 10000, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << alignment;
    apFreeAligned(p);
  }
  unsigned char *z = static_cast<unsigned char *>(apCalloc(33, 3));
  for (int i = 0; i < 99; ++i) ASSERT_EQ(z[i], 0);
  apFree(z);
}

TEST(ApDlalloc, StrDup) {
  EXPECT_EQ(apStrDup(nullptr), nullptr);
  char *e = apStrDup("");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[0], '\0');
  char *t = apStrDup("engine");
  EXPECT_STREQ(t, "engine");
  apFree(e);
  apFree(t);
}

static void *TryMemLock(void *result) {
  bool got = osTryEnterCriticalSection(apMemLock());
  if (got) osLeaveCriticalSection(apMemLock());
  *static_cast<bool *>(result) = got;
  return nullptr;
}

static bool OtherThreadCanTakeMemLock() {
  bool got = false;
  uint64_t handle = 0;
  EXPECT_TRUE(platThreadStart(&handle, TryMemLock, &got, 0, ""));
  platThreadJoin(handle);
  return got;
}

TEST(ApDlalloc, NestedAllocationUnderTheLockDoesNotDeadlock) {
  apMemLockEnter();
  apMemLockEnter();
  void *p = apMalloc(64);
  apFree(p);
  // Another thread cannot enter while this one holds the outermost level.
  // (Started through the platform layer: std::thread would allocate, and
  // wait for this very lock.)
  EXPECT_FALSE(OtherThreadCanTakeMemLock());
  apMemLockLeave();
  EXPECT_FALSE(OtherThreadCanTakeMemLock());
  apMemLockLeave();
  EXPECT_TRUE(OtherThreadCanTakeMemLock());
}

TEST(ApDlalloc, HeapSelectorAppliesToOneCall) {
  const int64_t extraBefore = apMemGetUsed(apHEAP_EXTRA);
  apSetThreadHeap(apHEAP_EXTRA);
  EXPECT_EQ(apGetThreadHeapIndex(), apHEAP_EXTRA);
  void *inExtra = apMalloc(200);
  EXPECT_EQ(apGetThreadHeapIndex(), apHEAP_GLOBAL);  // consumed
  EXPECT_EQ(apMemGetUsed(apHEAP_EXTRA), extraBefore + static_cast<int64_t>(apMemBlockSize(inExtra)));
  const int64_t globalBefore = apMemGetUsed(apHEAP_GLOBAL);
  void *inGlobal = apMalloc(200);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), globalBefore + static_cast<int64_t>(apMemBlockSize(inGlobal)));
  EXPECT_EQ(apMemGetUsed(apHEAP_BOTH), apMemGetUsed(apHEAP_GLOBAL) + apMemGetUsed(apHEAP_EXTRA));
  apFree(inGlobal);
  apSetThreadHeap(apHEAP_EXTRA);
  apFree(inExtra);
  EXPECT_EQ(apMemGetUsed(apHEAP_EXTRA), extraBefore);
}

// Fills a block with a pattern of its owner and index, and checks it.
static void Fill(void *block, size_t size, int owner, int index) {
  std::memset(block, (owner * 31 + index) & 0xFF, size);
}
static bool Intact(const void *block, size_t size, int owner, int index) {
  const unsigned char want = static_cast<unsigned char>((owner * 31 + index) & 0xFF);
  const unsigned char *b = static_cast<const unsigned char *>(block);
  for (size_t i = 0; i < size; ++i)
    if (b[i] != want) return false;
  return true;
}

// Sizes across the small and medium caches and past them.
static size_t SizeFor(int owner, int index) { return static_cast<size_t>((index * 37 + owner * 101) % 3000) + 1 + (index % 50 == 0 ? 70000 : 0); }

TEST(ApDlalloc, ManyThreadsAllocateAndFree) {
  std::vector<std::thread> threads;
  threads.reserve(8);
  std::vector<int> damaged(8, 0);
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &damaged] {
      struct LIVE {
        void *p;
        size_t size;
        int index;
      };
      std::vector<LIVE> blocks;
      for (int i = 0; i < 2000; ++i) {
        const size_t size = SizeFor(t, i);
        void *p = apMalloc(size);
        Fill(p, size, t, i);
        blocks.push_back({p, size, i});
        if (i % 3 == 0) {
          if (!Intact(blocks.front().p, blocks.front().size, t, blocks.front().index)) ++damaged[t];
          apFree(blocks.front().p);
          blocks.erase(blocks.begin());
        }
      }
      for (const LIVE &b : blocks) {
        if (!Intact(b.p, b.size, t, b.index)) ++damaged[t];
        apFree(b.p);
      }
    });
  for (auto &t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
  // Every thread counted its own blocks; the ended threads' counts remain in
  // the sum.
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
  apMemCheckFull();
}

TEST(ApDlalloc, BlocksFreedOnAnotherThreadAreReusedIntact) {
  constexpr int kRounds = 20, kCount = 300;
  std::vector<void *> handoff(kCount);
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);  // the list's own block included
  int damaged = 0;
  for (int round = 0; round < kRounds; ++round) {
    // A producer allocates and fills; this thread checks and frees, so its
    // cache fills with the producer's blocks and overflows into the space.
    std::thread producer([&, round] {
      for (int i = 0; i < kCount; ++i) {
        const size_t size = SizeFor(round, i);
        handoff[i] = apMalloc(size);
        Fill(handoff[i], size, round, i);
      }
    });
    producer.join();
    int64_t expected = before;
    for (int i = 0; i < kCount; ++i) expected += static_cast<int64_t>(apMemBlockSize(handoff[i]));
    EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), expected);
    for (int i = 0; i < kCount; ++i) {
      if (!Intact(handoff[i], SizeFor(round, i), round, i)) ++damaged;
      apFree(handoff[i]);
    }
    EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
    // And the freed blocks serve this thread's own requests.
    for (int i = 0; i < kCount; ++i) {
      handoff[i] = apMalloc(SizeFor(round, i));
      Fill(handoff[i], SizeFor(round, i), round + 1, i);
    }
    for (int i = 0; i < kCount; ++i) {
      if (!Intact(handoff[i], SizeFor(round, i), round + 1, i)) ++damaged;
      apFree(handoff[i]);
    }
  }
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
  apMemCheckFull();
}

// Blocks the global space holds in some thread's cache.
static int CachedChunks() {
  int cached = 0;
  apMemWalkUsed(&cached, [](void *ctx, void *block, uint32_t, void *) {
    if (apMemIsCachedBlock(block)) ++*static_cast<int *>(ctx);
  });
  return cached;
}

TEST(ApDlalloc, EndingThreadsGiveTheirCachesBackAndCountsStayExact) {
  InFreshHeap([] {
    apMemFlushThreadCache();
    const int cachedBefore = CachedChunks();
    constexpr int kThreads = 6, kCount = 500;
    std::vector<std::vector<void *>> kept(kThreads);
    for (auto &k : kept) k.reserve(kCount);
    std::vector<int64_t> keptBytes(kThreads, 0);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t, &kept, &keptBytes] {
        // Allocate and free a working set (left in the cache), and keep
        // every fourth block past the thread's end.
        std::vector<void *> blocks;
        for (int i = 0; i < kCount; ++i) blocks.push_back(apMalloc(SizeFor(t, i)));
        for (int i = 0; i < kCount; ++i) {
          if (i % 4 == 0) {
            kept[t].push_back(blocks[i]);
            keptBytes[t] += static_cast<int64_t>(apMemBlockSize(blocks[i]));
          } else {
            apFree(blocks[i]);
          }
        }
      });
    for (auto &t : threads) t.join();
    int64_t keptTotal = 0;
    for (int64_t b : keptBytes) keptTotal += b;
    EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before + keptTotal);
    // The ended threads' caches are gone (this thread's may have been filled
    // again meanwhile).
    apMemFlushThreadCache();
    EXPECT_EQ(CachedChunks(), cachedBefore);
    for (auto &blocks : kept)
      for (void *p : blocks) apFree(p);
    EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
    apMemFlushThreadCache();
    EXPECT_EQ(CachedChunks(), 0);
    apMemCheckFull();
  });
}

TEST(ApDlallocDeathTest, FreeingACachedBlockAgainStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void *p = apMalloc(100);
        apFree(p);
        apFree(p);
      },
      "Heap space check failed");
  EXPECT_DEATH(
      {
        void *p = apMalloc(20000);
        apFree(p);
        apFree(p);
      },
      "Heap space check failed");
}

TEST(ApDlalloc, StatisticsAndWalksSeeTheGlobalHeap) {
  InFreshHeap([] {
    void *p = apMalloc(3000);
    EXPECT_TRUE(apMemIsValidBlock(p));
    EXPECT_FALSE(apMemIsMappedBlock(p));
    void *big = apMalloc(1 << 20);
    EXPECT_TRUE(apMemIsValidBlock(big));
    EXPECT_TRUE(apMemIsMappedBlock(big));
    EXPECT_GE(apMemGetFootprint(apHEAP_GLOBAL), (1u << 20) + 3000);
    EXPECT_GE(apMemGetSystemBytes(apHEAP_GLOBAL), 3000u);
    struct Seen {
      void *want;
      bool found = false;
    } seen{p};
    apMemWalkUsed(&seen, [](void *ctx, void *block, uint32_t, void *) {
      auto *s = static_cast<Seen *>(ctx);
      if (block == s->want) s->found = true;
    });
    EXPECT_TRUE(seen.found);
    apMemUpdateStats();
    EXPECT_EQ(apMemGetLastFootprint(), apMemGetFootprint(apHEAP_BOTH));
    apFree(big);
    apFree(p);
    EXPECT_EQ(apMemGetSystemBytes(5), 0u);
    apMemCheckQuick();
  });
}

TEST(ApDlalloc, GlobalHeapGivesFreedMemoryBack) {
  // Blocks below the direct-mapping size grow the global space itself. (The
  // list is sized first: its own storage must not sit among the blocks.)
  // Earlier tests in this process may have left free holes that take the
  // first blocks, so blocks are added until the space has grown by 8 MB.
  std::vector<void *> blocks;
  blocks.reserve(1000);
  const uint64_t before = apMemGetFootprint(apHEAP_GLOBAL);
  while (apMemGetFootprint(apHEAP_GLOBAL) < before + (8u << 20) && blocks.size() < 1000) {
    blocks.push_back(apMalloc(200 * 1024));
    std::memset(blocks.back(), static_cast<int>(blocks.size()), 200 * 1024);
  }
  const uint64_t peak = apMemGetFootprint(apHEAP_GLOBAL);
  ASSERT_GE(peak, before + (8u << 20));
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) apFree(*it);
  apMemTrim(apHEAP_GLOBAL);
  EXPECT_LT(apMemGetFootprint(apHEAP_GLOBAL), peak - (4u << 20));
  apMemCheckFull();
}

#ifndef QDM_SANITIZE
TEST(ApDlalloc, OperatorNewGoesThroughTheAllocator) {
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
  auto *text = new std::string(200, 'x');
  EXPECT_GT(apMemGetUsed(apHEAP_GLOBAL), before + 200);
  delete text;
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);
}
#endif

// ---------------------------------------------------------------------------
// Fatal entries
// ---------------------------------------------------------------------------

static std::string s_fatalCondition, s_fatalFile, s_fatalMessage;
static int s_fatalLine;

static void RecordAndExit(const char *condition, const char *file, int line, const char *message) {
  s_fatalCondition = condition;
  s_fatalFile = file;
  s_fatalLine = line;
  s_fatalMessage = message;
}

TEST(ApDlalloc, PackedLocationSplitsIntoConditionFileAndLine) {
  const char *condition, *file;
  int line;
  apSplitLocation("\0" "/src/game/x.cpp\0" "123", &condition, &file, &line);
  EXPECT_STREQ(condition, "");
  EXPECT_STREQ(file, "/src/game/x.cpp");
  EXPECT_EQ(line, 123);

  apSplitLocation(apLOCATION("a > b"), &condition, &file, &line);
  EXPECT_STREQ(condition, "a > b");
  EXPECT_STREQ(file, __FILE__);
  EXPECT_EQ(line, __LINE__ - 3);

  apSetAssertPathHook(RecordAndExit);
  apAssertFailedMsg(apLOCATION("x != 0"), "bad %d", 7);
  EXPECT_EQ(s_fatalCondition, "x != 0");
  EXPECT_EQ(s_fatalMessage, "bad 7");
  apAssertFailed(apLOCATION("y"));
  EXPECT_EQ(s_fatalMessage, "Assertion failed");
  apSetAssertPathHook(nullptr);
}

TEST(ApDlallocDeathTest, FatalErrorReachesTheCrashPathWithItsLocation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(apFatalError("\0" "/src/game/x.cpp\0" "123", "cannot go on: %s", "disk"),
               "Fatal error: /src/game/x.cpp\\(123\\): cannot go on: disk");
}

TEST(ApDlallocDeathTest, ExhaustionAndOverflowStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(apMalloc(~size_t{0} - 16), "Out of memory");
  // count x size wraps to a small number: must not hand out a small block.
  EXPECT_DEATH(apCalloc(size_t{1} << 62, 8), "Out of memory");
  EXPECT_DEATH(apRealloc(apMalloc(8), ~size_t{0} - 64), "Out of memory");
}

TEST(ApDlalloc, RunTimeHeapHelpersAndScratch) {
  InFreshHeap([] {
    for (size_t alignment : {16u, 64u, 4096u}) {
      char *p = static_cast<char *>(apSysMallocAligned(100, alignment));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      std::memset(p, 3, 100);
      p = static_cast<char *>(apSysReallocAligned(p, 5000, alignment));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      EXPECT_EQ(p[99], 3);
      apSysFreeAligned(p);
    }
    EXPECT_EQ(apSysMallocAligned(10, 48), nullptr);  // not a power of two

    apSCRATCH scratch = {nullptr, -1};
    EXPECT_TRUE(apScratchTryClaim(&scratch, 7));
    ASSERT_NE(scratch.buffer, nullptr);
    EXPECT_EQ(apMemBlockSize(scratch.buffer), apSCRATCH_SIZE + 8);
    EXPECT_FALSE(apScratchTryClaim(&scratch, 8));
    EXPECT_EQ(scratch.owner, 7);
    apScratchFree(&scratch);
    EXPECT_EQ(scratch.buffer, nullptr);
    EXPECT_EQ(apGetScratch(), apGetScratch());
  });
}

TEST(ApDlalloc, OutputAndMessageHooks) {
  static std::string seen;
  apSetOutputHook([](const char *text) { seen = text; });
  EXPECT_EQ(apOutput("%d items in %s", 3, "pak"), 14);
  EXPECT_EQ(seen, "3 items in pak");
  EXPECT_EQ(apOutput(nullptr), 0);
  apSetOutputHook(nullptr);
  apSetMessageHook([](const char *text) { seen = text; });
  apUserMessage("Your video card or driver does not support DirectX11.");
  EXPECT_EQ(seen, "Your video card or driver does not support DirectX11.");
  apSetConfigBoolHook([](const char *name, bool def) { return std::string(name) == "Debug.AutomationMode" || def; });
  apUserMessage("hidden in automation");
  EXPECT_EQ(seen, "Your video card or driver does not support DirectX11.");
  apSetConfigBoolHook(nullptr);
  apSetMessageHook(nullptr);
}
