// Threads through osCreateThread, their handles, stacks, priorities and
// affinities, and the registry of thread-local slots.
#include "common/ap/threads/ap_thread.h"

#include "common/ap/threads/ap_atomic.h"
#include "platform/os/plat_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <cstring>
#include <vector>

namespace {

struct RUN {
  std::atomic<int> runs{0};
  uint32_t threadId = 0;
  uint64_t stackSize = 0;
  char name[32] = {};
};

void Routine(void *p) {
  auto *run = static_cast<RUN *>(p);
  run->threadId = osGetCurrentThreadId();
  run->stackSize = osGetThreadStackSize(run->threadId);
  pthread_getname_np(pthread_self(), run->name, sizeof(run->name));
  // Use a good part of the stack: the floor must make small requests usable.
  volatile char buffer[24 * 1024];
  std::memset(const_cast<char *>(buffer), 1, sizeof(buffer));
  run->runs.fetch_add(buffer[7]);
}

}  // namespace

TEST(ApThread, CreateRunsNamesAndSignalsItsHandle) {
  for (int32_t stack : {osDEFAULT_STACK, 0x4000, 1 << 20}) {
    RUN run;
    osHANDLE thread = osCreateThread(Routine, &run, "worker-with-a-long-name", stack);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(osWaitForObject(thread, 5000), 0);
    EXPECT_EQ(osWaitForObject(thread, 0), 0);  // stays signalled once ended
    EXPECT_EQ(run.runs.load(), 1);
    EXPECT_NE(run.threadId, osGetCurrentThreadId());
    EXPECT_STREQ(run.name, "worker-with-a-l");  // 15 characters kept
    if (stack > 0) {
      EXPECT_GE(run.stackSize, static_cast<uint64_t>(stack));
    } else {
      EXPECT_GT(run.stackSize, 64u * 1024);
    }
    EXPECT_TRUE(osCloseHandle(thread));
  }
  EXPECT_EQ(osCreateThread(nullptr, nullptr, "", -1), nullptr);
}

// A waiter that goes on to tear down what a thread's thread-local objects
// still use (a logger, or the whole process) must find them gone: the
// handle is signalled after their destructors, not when the routine returns.
std::atomic<bool> g_slowTlsGone{false};
struct SLOW_TLS {
  bool used = false;
  ~SLOW_TLS() {
    if (!used) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_slowTlsGone.store(true);
  }
};
thread_local SLOW_TLS t_slow;

TEST(ApThread, TheHandleIsSignalledAfterTheThreadLocalObjectsAreGone) {
  g_slowTlsGone.store(false);
  osHANDLE thread = osCreateThread([](void *) { t_slow.used = true; }, nullptr, "tls", osDEFAULT_STACK);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(osWaitForObject(thread, 5000), 0);
  EXPECT_TRUE(g_slowTlsGone.load());
  EXPECT_TRUE(osCloseHandle(thread));
}

TEST(ApThread, EmptyNamesAreNamesToo) {
  RUN run;
  osHANDLE thread = osCreateThread(Routine, &run, "", osDEFAULT_STACK);
  ASSERT_EQ(osWaitForObject(thread, 5000), 0);
  EXPECT_STREQ(run.name, "");
  osCloseHandle(thread);
  char buffer[8] = "x";
  osGetThreadName(osGetCurrentThreadId(), buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
}

TEST(ApThread, CallableThreadsRunACopy) {
  std::atomic<int> hits{0};
  osHANDLE thread;
  {
    dsCALLABLE<void()> call([&hits] { hits.fetch_add(5); });
    thread = osCreateThreadCallable(call, "callable", osDEFAULT_STACK);
  }  // the original is gone: the thread runs its own copy
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(osWaitForObject(thread, 5000), 0);
  EXPECT_EQ(hits.load(), 5);
  osCloseHandle(thread);
}

TEST(ApThread, PriorityLevelsMapThroughTheTable) {
  osHANDLE self = osGetCurrentThread();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(osGetCurrentThread(), self);
  EXPECT_EQ(osSetThreadPriority(self, 9), 3);  // unknown level: normal
  EXPECT_EQ(osSetThreadPriority(self, 5), 3);
  EXPECT_EQ(osSetThreadPriority(self, 2), 5);  // highest reports 5
  EXPECT_EQ(osSetThreadPriority(self, 3), 2);
  EXPECT_TRUE(osSetThreadPriorityBoost(self, false));
}

TEST(ApThread, AffinityMinusOneMeansTheWholeProcessMask) {
  osHANDLE self = osGetCurrentThread();
  const uint32_t processMask = static_cast<uint32_t>(osGetProcessAffinity());
  osSetThreadAffinity(self, 1);
  EXPECT_EQ(osSetThreadAffinity(self, -1) & 0xFFFFFFFFu, 1u & processMask);
  EXPECT_EQ(osSetThreadAffinity(self, -1) & 0xFFFFFFFFu, processMask);
}

TEST(ApThread, ProcessorsAndMainThread) {
  int32_t logical = 0, cores = 0, coresAgain = 0;
  const uint8_t flags = osGetProcessorInfo(&logical, &cores, &coresAgain);
  EXPECT_EQ(logical, osGetProcessorCount());
  EXPECT_GE(cores, 1);
  EXPECT_LE(cores, logical);
  EXPECT_EQ(cores, coresAgain);
  EXPECT_EQ(flags & 4, 4);
  EXPECT_EQ(flags & 1, logical > 1 ? 1 : 0);
  EXPECT_EQ(osGetStoredProcessorCount(), 1);
  osSetMainThread();
  EXPECT_EQ(osGetMainThreadId(), osGetCurrentThreadId());
  EXPECT_EQ(osGetCurrentProcessId(), static_cast<uint32_t>(getpid()));
}

// A priority set straight after creation may land before the new thread has
// published its kernel id; it must still reach the thread.
TEST(ApThread, PrioritySetAtCreationReachesTheThread) {
  struct NICE_RUN {
    std::atomic<bool> go{false};
    int nice = 1000;
  };
  constexpr int kNiceOfLevel[3] = {19, 10, 5};  // levels an unprivileged process may take
  for (int32_t level : {0, 1, 2}) {
    NICE_RUN run;
    osHANDLE thread = osCreateThread(
        [](void *p) {
          auto *r = static_cast<NICE_RUN *>(p);
          while (!r->go.load()) osYield();
          errno = 0;
          r->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(osGetCurrentThreadId()));
        },
        &run, "nice", osDEFAULT_STACK);
    ASSERT_NE(thread, nullptr);
    osSetThreadPriority(thread, level);
    run.go.store(true);
    ASSERT_EQ(osWaitForObject(thread, 30000), 0);
    EXPECT_EQ(run.nice, kNiceOfLevel[level]) << level;
    osCloseHandle(thread);
  }
}

TEST(ApThread, SystemTlsIndicesAreNeverZero) {
  uint32_t index = 0;
  ASSERT_TRUE(osTlsAlloc(&index));
  EXPECT_NE(index, 0u);
  int value = 3;
  EXPECT_TRUE(osTlsSetValue(index, &value));
  EXPECT_EQ(osTlsGetValue(index), &value);
  EXPECT_TRUE(osTlsFree(index));
  EXPECT_EQ(osTlsGetValue(0), nullptr);
  EXPECT_FALSE(osTlsSetValue(0, &value));
}

// ---------------------------------------------------------------------------
// Thread-local slots
// ---------------------------------------------------------------------------

namespace {

std::atomic<int> g_destroyed{0};
void CountDestroy(void *value) { g_destroyed.fetch_add(*static_cast<int *>(value)); }

struct SLOT_RUN {
  int32_t slot;
  int value;
  osHANDLE go;
  bool setValue;
  std::atomic<int> *stored;
  void *seenBefore = reinterpret_cast<void *>(1);
};

void SetSlotAndWait(void *p) {
  auto *run = static_cast<SLOT_RUN *>(p);
  run->seenBefore = apTlsGetValue(run->slot);
  if (run->setValue) apTlsSetValue(run->slot, &run->value, CountDestroy);
  // Counted after the store: registration alone says nothing about the value.
  run->stored->fetch_add(1, std::memory_order_release);
  osWaitForObject(run->go, osINFINITE);
}

}  // namespace

TEST(ApTls, FreedIndicesComeBackLastInFirstOut) {
  const int32_t a = apTlsAlloc();
  const int32_t b = apTlsAlloc();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  apTlsFree(a);
  EXPECT_EQ(apTlsAlloc(), a);
  apTlsFree(b);
  apTlsFree(a);
  EXPECT_EQ(apTlsAlloc(), a);
  EXPECT_EQ(apTlsAlloc(), b);
  apTlsFree(a);
  apTlsFree(b);
}

TEST(ApTls, IndicesPastTheTableAreRefused) {
  std::vector<int32_t> taken;
  for (;;) {
    const int32_t index = apTlsAlloc();
    if (index < 0) break;
    ASSERT_LT(index, apTLS_SLOT_COUNT);
    taken.push_back(index);
    ASSERT_LE(taken.size(), size_t(apTLS_SLOT_COUNT));
  }
  EXPECT_EQ(apTlsGetValue(apTLS_SLOT_COUNT), nullptr);
  int v = 1;
  apTlsSetValue(apTLS_SLOT_COUNT, &v, nullptr);  // refused, writes nothing
  apTlsSetValue(-1, &v, nullptr);
  for (int32_t index : taken) apTlsFree(index);
  EXPECT_GE(apTlsAlloc(), 0);
}

TEST(ApTls, FreeRunsEachThreadsDestructorAndCollectReclaimsEndedThreads) {
  const int32_t slot = apTlsAlloc();
  ASSERT_GE(slot, 0);
  osHANDLE go = osCreateEvent(false);
  const int32_t before = apTlsGetThreadCount();
  std::atomic<int> stored{0};
  SLOT_RUN runs[3] = {{slot, 1, go, true, &stored}, {slot, 10, go, true, &stored}, {slot, 100, go, false, &stored}};
  osHANDLE threads[3];
  for (int i = 0; i < 3; ++i) threads[i] = osCreateThread(SetSlotAndWait, &runs[i], "", osDEFAULT_STACK);
  // Wait until every thread has stored its value (or chosen not to).
  for (int spin = 0; spin < 10000 && stored.load(std::memory_order_acquire) < 3; ++spin) platSleepMs(1);
  ASSERT_EQ(stored.load(std::memory_order_acquire), 3);
  ASSERT_EQ(apTlsGetThreadCount(), before + 3);
  for (auto &run : runs) EXPECT_EQ(run.seenBefore, nullptr);

  // Enumerate the slot across threads under the lock.
  apTlsLock();
  int sum = 0;
  for (int32_t i = 0; i < apTlsGetThreadCount(); ++i)
    if (void *v = apTlsGetThreadValue(slot, i)) sum += *static_cast<int *>(v);
  apTlsUnlock();
  EXPECT_EQ(sum, 11);

  g_destroyed = 0;
  apTlsFree(slot);
  EXPECT_EQ(g_destroyed.load(), 11);  // once per thread holding a value, none for the null one

  // A second slot whose values are reclaimed when the threads end.
  const int32_t slot2 = apTlsAlloc();
  ASSERT_EQ(slot2, slot);
  osSetEvent(go);
  for (osHANDLE t : threads) {
    EXPECT_EQ(osWaitForObject(t, 5000), 0);
    osCloseHandle(t);
  }
  // Ended threads are still registered until collected.
  for (int spin = 0; spin < 1000; ++spin) {
    apTlsCollect();
    if (apTlsGetThreadCount() == before) break;
    platSleepMs(1);
  }
  EXPECT_EQ(apTlsGetThreadCount(), before);
  apTlsFree(slot2);
  osCloseHandle(go);
}

// A thread storing into its own slot while another enumerates the slot under
// the registry lock, and apTlsFree clearing the slot of a thread that keeps
// reading it. Neither may be a data race (the thread sanitizer build checks),
// and every value seen must be one that was stored.
TEST(ApTls, OwnSlotAccessRacesNeitherEnumerationNorFree) {
  const int32_t slot = apTlsAlloc();
  ASSERT_GE(slot, 0);
  static int values[2] = {1, 2};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> loops{0};
  std::thread owner([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      apTlsSetValue(slot, &values[i & 1], nullptr);
      void *seen = apTlsGetValue(slot);
      if (seen && seen != &values[0] && seen != &values[1]) bad.fetch_add(1);
      loops.fetch_add(1, std::memory_order_relaxed);
    }
    // Leave no record behind for the tests that count threads.
    apTlsThreadExit();
  });
  // On a loaded machine the owner may not get a time slice for a while: wait
  // for its loops by the clock, not by a round count.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 2000 || loops.load(std::memory_order_relaxed) < 100; ++round) {
    apTlsLock();
    for (int32_t i = 0; i < apTlsGetThreadCount(); ++i) {
      void *v = apTlsGetThreadValue(slot, i);
      if (v && v != &values[0] && v != &values[1]) bad.fetch_add(1);
    }
    apTlsUnlock();
    // The lock is not fair: taken straight back, it can keep the owner's
    // stores (which take it too) waiting for the whole test on a busy
    // machine. Behind by then, the owner gets a turn.
    if (round >= 2000) std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (round % 64 == 0) {
      // Free and take the index back at once: the owner keeps using it and
      // must see either its own value or null.
      apTlsFree(slot);
      if (apTlsAlloc() != slot) bad.fetch_add(1);
    }
    if (round % 1024 == 0 && std::chrono::steady_clock::now() > deadline) break;
  }
  stop = true;
  owner.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(loops.load(), 100);
  apTlsFree(slot);
}

TEST(ApTls, ThreadExitRunsDestructorsAndUnregisters) {
  const int32_t slot = apTlsAlloc();
  struct EXIT_RUN {
    int32_t slot;
    int value = 1000;
    int32_t countInside = 0;
  } run{slot};
  const int32_t before = apTlsGetThreadCount();
  g_destroyed = 0;
  osHANDLE t = osCreateThread(
      [](void *p) {
        auto *r = static_cast<EXIT_RUN *>(p);
        apTlsSetValue(r->slot, &r->value, CountDestroy);
        r->countInside = apTlsGetThreadCount();
        apTlsThreadExit();
        EXPECT_EQ(apTlsGetThreadRecord(false), nullptr);
      },
      &run, "", osDEFAULT_STACK);
  ASSERT_EQ(osWaitForObject(t, 5000), 0);
  osCloseHandle(t);
  EXPECT_EQ(run.countInside, before + 1);
  EXPECT_EQ(apTlsGetThreadCount(), before);
  EXPECT_EQ(g_destroyed.load(), 1000);
  apTlsFree(slot);
}

TEST(ApThread, CurrentThreadHandleOfAForeignThreadIsItsOwn) {
  // Asked first: the other thread's handle is freed when it ends, and a handle
  // made after that could take its address.
  osHANDLE mine = osGetCurrentThread();
  osHANDLE seen[2] = {};
  std::thread other([&] {
    seen[0] = osGetCurrentThread();
    seen[1] = osGetCurrentThread();
    EXPECT_EQ(osSetThreadPriority(seen[0], 4), 3);
  });
  other.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[0], mine);
  EXPECT_EQ(osGetCurrentThread(), mine);
}
