// Atomics, one-time initialisation, events, event groups and the condition
// variable record: the exact result codes callers test.
#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_sync.h"
#include "platform/os/plat_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ApSync, AtomicsReturnTheDocumentedValue) {
  volatile int32_t v = 1;
  EXPECT_EQ(apAtomicDecrement(&v), 0);
  EXPECT_EQ(apAtomicIncrement(&v), 1);
  EXPECT_EQ(apAtomicAdd(&v, 5), 1);  // value before
  EXPECT_EQ(v, 6);
  EXPECT_EQ(apAtomicSub(&v, 2), 6);
  EXPECT_EQ(apAtomicExchange(&v, 9), 4);
  EXPECT_EQ(apAtomicCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);

  volatile int64_t w = 1ll << 40;
  EXPECT_EQ(apAtomicIncrement64(&w), (1ll << 40) + 1);
  EXPECT_EQ(apAtomicDecrement64(&w), 1ll << 40);
  EXPECT_EQ(apAtomicAdd64(&w, 1), 1ll << 40);

  int a = 0, b = 0;
  void *volatile p = &a;
  EXPECT_EQ(apAtomicCompareExchangePtr(&p, &b, nullptr), &a);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(apAtomicCompareExchangePtr(&p, &b, &a), &a);
  EXPECT_EQ(apAtomicExchangePtr(&p, nullptr), &b);
}

TEST(ApSync, OnceProtocolRunsTheInitialiserOnceAndLosersWaitForIt) {
  static volatile int32_t state;
  static std::atomic<int> runs{0};
  static std::atomic<bool> ready{false};
  std::atomic<int> sawUnready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      if (apOnceBegin(&state)) {
        runs.fetch_add(1);
        platSleepMs(20);  // losers must spin through this
        ready.store(true);
        apOnceEnd(&state);
      }
      if (!ready.load()) sawUnready.fetch_add(1);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(sawUnready.load(), 0);
  EXPECT_EQ(state, apONCE_DONE);
  EXPECT_FALSE(apOnceBegin(&state));
}

TEST(ApSync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  osCRITICAL_SECTION cs;
  osInitCriticalSection(&cs);
  osEnterCriticalSection(&cs);
  osEnterCriticalSection(&cs);
  bool otherGot = true;
  std::thread([&] { otherGot = osTryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);
  osLeaveCriticalSection(&cs);
  osLeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = osTryEnterCriticalSection(&cs);
    if (otherGot) osLeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGot);
  osDeleteCriticalSection(&cs);

  apGlobalLock(true);
  apGlobalLock(true);
  apGlobalLock(false);
  apGlobalLock(false);
}

// A scoped lock released early leaves the section once: the scope's end
// leaves nothing more, and a second release is harmless.
TEST(ApSync, ScopedLockReleasedEarlyLeavesOnce) {
  osCRITICAL_SECTION cs;
  osInitCriticalSection(&cs);
  auto otherCanEnter = [&] {
    bool got = false;
    std::thread([&] {
      got = osTryEnterCriticalSection(&cs);
      if (got) osLeaveCriticalSection(&cs);
    }).join();
    return got;
  };
  {
    osCRITICAL_SECTION_LOCK outer(&cs);
    {
      osCRITICAL_SECTION_LOCK inner(&cs);  // recursive: two entries held
      apCsLockRelease(&inner);
      EXPECT_FALSE(inner.IsHeld());
      apCsLockRelease(&inner);
      EXPECT_FALSE(otherCanEnter());  // outer still holds it
    }
    EXPECT_FALSE(otherCanEnter());  // inner's scope end left nothing more
  }
  EXPECT_TRUE(otherCanEnter());
  osDeleteCriticalSection(&cs);
}

TEST(ApSync, EventWaitsReportSignalTimeoutAndFailure) {
  osHANDLE manual = osCreateEvent(false);
  osHANDLE automatic = osCreateAutoEvent(true);
  ASSERT_TRUE(manual && automatic);

  EXPECT_EQ(osWaitForObject(manual, 0), -2);
  EXPECT_EQ(osWaitForSingleObject(manual, 0), osWAIT_TIMEOUT);
  EXPECT_TRUE(osSetEvent(manual));
  EXPECT_EQ(osWaitForObject(manual, 0), 0);
  EXPECT_EQ(osWaitForObject(manual, 0), 0);  // manual: stays signalled
  EXPECT_TRUE(osResetEvent(manual));
  EXPECT_EQ(osWaitForObject(manual, 0), -2);

  EXPECT_EQ(osWaitForObject(automatic, 0), 0);
  EXPECT_EQ(osWaitForObject(automatic, 0), -2);  // auto: the wait took it

  uint64_t t0 = platMonotonicNs();
  EXPECT_EQ(osWaitForObject(automatic, 30), -2);
  EXPECT_GE(platMonotonicNs() - t0, 29'000'000u);

  std::thread setter([&] {
    platSleepMs(10);
    osSetEvent(automatic);
  });
  EXPECT_EQ(osWaitForObject(automatic, osINFINITE), 0);
  setter.join();

  EXPECT_EQ(osWaitForObject(nullptr, 0), -1);
  EXPECT_EQ(osWaitForSingleObject(nullptr, 0), osWAIT_FAILED);
  EXPECT_FALSE(osSetEvent(nullptr));
  EXPECT_TRUE(osCloseHandle(manual));
  EXPECT_TRUE(osCloseHandle(automatic));
  EXPECT_FALSE(osCloseHandle(nullptr));
}

TEST(ApSync, EventGroupWaitsSelectByMask) {
  // Events 0 and 2 auto-reset, 1 manual; event 1 starts signalled.
  osEVENT_GROUP *group = osCreateEventGroup(3, 0b010, 0b010);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->count, 3);

  EXPECT_EQ(osEventGroupWaitAny(group, 0b101, 0), -2);  // event 1 not selected
  EXPECT_EQ(osEventGroupWaitAny(group, 0b111, 0), 0b010);
  osEventGroupSet(group, 0b100);
  EXPECT_EQ(osEventGroupWaitAny(group, 0b101, 0), 4);
  EXPECT_EQ(osEventGroupWaitAny(group, 0b101, 0), -2);  // auto-reset took it
  EXPECT_EQ(osEventGroupWaitAny(group, 0, 0), -1);      // nothing selected
  EXPECT_EQ(osEventGroupWaitAny(nullptr, 1, 0), -1);

  // Wait-all needs every selected event at once.
  osEventGroupReset(group, 0b111);
  osEventGroupSet(group, 0b001);
  EXPECT_EQ(osEventGroupWaitAll(group, 0b011, 0), -2);
  std::thread setter([&] {
    platSleepMs(10);
    osEventGroupSet(group, 0b010);
  });
  EXPECT_EQ(osEventGroupWaitAll(group, 0b011, 1000), 0b011);
  setter.join();
  EXPECT_EQ(osEventGroupWaitAny(group, 0b001, 0), -2);  // auto event 0 consumed
  EXPECT_EQ(osEventGroupWaitAny(group, 0b010, 0), 0b010);

  EXPECT_EQ(osCreateEventGroup(0, 0, 0), nullptr);
  EXPECT_EQ(osCreateEventGroup(65, 0, 0), nullptr);
  osDestroyEventGroup(group);
}

TEST(ApSync, CondVarSleepTimesOutHoldingTheSectionAndWakes) {
  osCOND_VAR cv("unused name");
  cv.Enter();
  uint64_t t0 = platMonotonicNs();
  EXPECT_FALSE(cv.Sleep(20));
  EXPECT_GE(platMonotonicNs() - t0, 19'000'000u);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    cv.Enter();
    entered = true;
    cv.Leave();
  });
  platSleepMs(20);
  EXPECT_FALSE(entered.load());  // the timed-out sleeper holds the section again
  cv.Leave();
  other.join();
  EXPECT_TRUE(entered.load());

  bool flag = false;
  std::thread waker([&] {
    platSleepMs(10);
    cv.Enter();
    flag = true;
    cv.WakeAll();
    cv.Leave();
  });
  cv.Enter();
  while (!flag) ASSERT_TRUE(cv.Sleep(5000));
  cv.Leave();
  waker.join();
}

TEST(ApSync, RingStressAccountsForEveryValue) { EXPECT_TRUE(apSyncSelfTest()); }
