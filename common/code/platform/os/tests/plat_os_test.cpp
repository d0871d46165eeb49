// Tests of the operating-system layer.
#include "platform/os/plat_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

TEST(PlatOs, MonotonicClockAdvancesAcrossSleep) {
  uint64_t a = platMonotonicNs();
  platSleepMs(5);
  uint64_t b = platMonotonicNs();
  EXPECT_GE(b - a, 4'000'000u);
  EXPECT_GT(platUtcTimeMs(), 1'600'000'000'000ull);  // after 2020
}

struct ThreadArgs {
  std::atomic<int> counter{0};
  platMUTEX mutex;
  platCONDITION cond;
  bool ready = false;
};

static void *Worker(void *p) {
  auto *args = static_cast<ThreadArgs *>(p);
  // Touch a fair amount of stack: the floor must make a tiny request usable.
  volatile char buffer[16 * 1024];
  std::memset(const_cast<char *>(buffer), 1, sizeof(buffer));
  args->counter.fetch_add(buffer[100]);
  args->mutex.Lock();
  args->ready = true;
  args->cond.Signal();
  args->mutex.Unlock();
  return reinterpret_cast<void *>(static_cast<intptr_t>(42));
}

TEST(PlatOs, ThreadWithTinyStackRunsAndSignals) {
  ThreadArgs args;
  uint64_t handle = 0;
  ASSERT_TRUE(platThreadStart(&handle, Worker, &args, 1024, "a-very-long-thread-name"));
  args.mutex.Lock();
  while (!args.ready) ASSERT_TRUE(args.cond.Wait(args.mutex, 5000));
  args.mutex.Unlock();
  EXPECT_EQ(platThreadJoin(handle), reinterpret_cast<void *>(static_cast<intptr_t>(42)));
  EXPECT_EQ(args.counter.load(), 1);
}

TEST(PlatOs, MutexIsRecursiveAndConditionTimesOut) {
  platMUTEX m;
  platCONDITION c;
  m.Lock();
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
  uint64_t t0 = platMonotonicNs();
  EXPECT_FALSE(c.Wait(m, 20));
  EXPECT_GE(platMonotonicNs() - t0, 15'000'000u);
  m.Unlock();
}

TEST(PlatOs, VirtualMemoryReserveCommitDecommit) {
  size_t page = platPageSize();
  char *p = static_cast<char *>(platVirtualReserve(page * 4));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(platVirtualCommit(p + page, page));
  p[page] = 7;
  EXPECT_EQ(p[page], 7);
  ASSERT_TRUE(platVirtualDecommit(p + page, page));
  ASSERT_TRUE(platVirtualCommit(p + page, page));
  EXPECT_EQ(p[page], 0);  // decommitted pages come back zeroed
  EXPECT_TRUE(platVirtualRelease(p, page * 4));
}

// ---------------------------------------------------------------------------
// Libraries and quit signals
// ---------------------------------------------------------------------------

#include <string>

#include "platform/os/plat_library.h"
#include "platform/os/plat_process.h"
#include "platform/os/plat_signal.h"

TEST(PlatLibrary, OnlyBareNamesBesideTheExecutableAreLoaded) {
  char error[256];
  // Names that would reach outside the executable's folder are refused
  // before the loader sees them; a system library by its bare name is not
  // searched for on the loader's path.
  for (const char *name : {"", ".", "..", "../libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6", "sub/lib.so",
                           "..\\lib.so", "libc.so.6"}) {
    SCOPED_TRACE(name);
    error[0] = 0;
    EXPECT_EQ(platLoadLibraryBesideExecutable(name, error, sizeof(error)), nullptr);
    EXPECT_NE(error[0], 0);
  }
  char folder[4096];
  ASSERT_GT(platExecutableFolder(folder, sizeof(folder)), 0);
  char exe[4096];
  ASSERT_GT(platExecutablePath(exe, sizeof(exe)), 0);
  EXPECT_EQ(std::string(exe).rfind(std::string(folder) + "/", 0), 0u);
}

static std::atomic<int32_t> g_quitSignal{0};
static void OnQuit(int32_t signalNumber) { g_quitSignal.store(signalNumber); }

TEST(PlatSignal, QuitSignalsReachTheHookInsteadOfEndingTheProcess) {
  ASSERT_TRUE(platInstallQuitSignals(OnQuit));
  for (bool terminate : {false, true}) {
    g_quitSignal.store(0);
    ASSERT_TRUE(platRaiseQuitSignal(terminate));
    EXPECT_NE(g_quitSignal.load(), 0);
  }
  EXPECT_TRUE(platInstallQuitSignals(nullptr));
}

// Close notices arrive on the watcher thread, one per signal, while the
// handler that was there before (the quit hook) still hears SIGTERM; after
// removal the quit hook is alone again.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/plat_signal.h"

static std::mutex g_closeLock;
static std::vector<int32_t> g_closeSignals;
static std::vector<std::thread::id> g_closeThreads;
static bool OnClose(int32_t signalNumber) {
  std::lock_guard<std::mutex> hold(g_closeLock);
  g_closeSignals.push_back(signalNumber);
  g_closeThreads.push_back(std::this_thread::get_id());
  return true;
}

static size_t WaitForCloseNotices(size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(g_closeLock);
      if (g_closeSignals.size() >= count || std::chrono::steady_clock::now() > until) return g_closeSignals.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(PlatSignal, HangUpAndTerminateReachTheCloseHookOnItsOwnThreadAndChainToTheQuitHook) {
  ASSERT_TRUE(platInstallQuitSignals(OnQuit));
  g_closeSignals.clear();
  g_closeThreads.clear();
  ASSERT_TRUE(platInstallCloseSignals(OnClose));
  EXPECT_FALSE(platInstallCloseSignals(OnClose));  // one installation at a time

  g_quitSignal.store(0);
  ASSERT_TRUE(platRaiseCloseSignal(true));
  ASSERT_EQ(WaitForCloseNotices(1), 1u);
  EXPECT_EQ(g_quitSignal.load(), 0);  // SIGHUP had no handler before
  ASSERT_TRUE(platRaiseCloseSignal(false));
  ASSERT_EQ(WaitForCloseNotices(2), 2u);
  EXPECT_NE(g_quitSignal.load(), 0);  // SIGTERM's quit hook still ran
  {
    std::lock_guard<std::mutex> hold(g_closeLock);
    EXPECT_EQ(g_closeSignals, (std::vector<int32_t>{1, 15}));
    EXPECT_NE(g_closeThreads[0], std::this_thread::get_id());
  }

  platRemoveCloseSignals();
  g_quitSignal.store(0);
  ASSERT_TRUE(platRaiseQuitSignal(true));
  EXPECT_NE(g_quitSignal.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(WaitForCloseNotices(0), 2u);  // nothing more reached the close hook
  // A fresh installation works after a removal.
  ASSERT_TRUE(platInstallCloseSignals(OnClose));
  platRemoveCloseSignals();
  EXPECT_TRUE(platInstallQuitSignals(nullptr));
}
