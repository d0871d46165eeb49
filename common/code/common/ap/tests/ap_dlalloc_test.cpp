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

TEST(ApDlalloc, ManyThreadsAllocateAndFree) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      std::vector<void *> blocks;
      for (int i = 0; i < 2000; ++i) {
        size_t size = static_cast<size_t>((i * 37 + t * 101) % 3000) + 1;
        void *p = apMalloc(size);
        std::memset(p, t, size);
        blocks.push_back(p);
        if (i % 3 == 0) {
          apFree(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void *p : blocks) apFree(p);
    });
  for (auto &t : threads) t.join();
  apMemCheckFull();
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
  std::vector<void *> blocks;
  blocks.reserve(40);
  for (int i = 0; i < 40; ++i) {
    blocks.push_back(apMalloc(200 * 1024));
    std::memset(blocks.back(), i, 200 * 1024);
  }
  const uint64_t peak = apMemGetFootprint(apHEAP_GLOBAL);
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
