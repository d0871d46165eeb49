// The streaming loader: priority order, cancelling, callbacks, stop and
// destruction while a load runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "drv/source/streaming2/strm2_loader.h"

namespace {

// The worker appends, the test reads: both under the lock.
std::mutex g_orderLock;
std::vector<int> g_order;

std::vector<int> Order() {
  std::lock_guard<std::mutex> hold(g_orderLock);
  return g_order;
}
void ClearOrder() {
  std::lock_guard<std::mutex> hold(g_orderLock);
  g_order.clear();
}

struct ENTRY : strm2STREAM_ENTRY {
  ENTRY(int id, uint32_t p) : id(id), priority(p) {}
  uint32_t GetPriority() override { return priority; }
  bool Load(int32_t kind) override {
    if (gate) while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> hold(g_orderLock);
    g_order.push_back(id);
    lastKind = kind;
    return ok;
  }
  void Finish(int32_t kind) override {
    std::lock_guard<std::mutex> hold(g_orderLock);
    finished.push_back(kind);
  }
  std::vector<int32_t> Finished() {
    std::lock_guard<std::mutex> hold(g_orderLock);
    return finished;
  }
  int id;
  uint32_t priority;
  bool ok = true;
  int32_t lastKind = -1;
  std::atomic<bool> *gate = nullptr;
  std::vector<int32_t> finished;
};

bool WaitFor(const std::function<bool()> &done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

}  // namespace

TEST(Strm2Loader, ServesByPriorityThenQueueOrder) {
  ClearOrder();
  strm2LOADER loader;
  ENTRY a(1, 0xFF000004u), b(2, 0xFF000005u), c(3, 0xFF000005u), d(4, 1);
  d.ok = false;
  for (ENTRY *e : {&a, &b, &c, &d}) loader.PostRequest(e, e == &c ? 1 : 0, e == &b);
  EXPECT_EQ(a.GetState(), 1);
  EXPECT_TRUE(b.deferCommit);
  // a differs from b and c only in the low bits (a float priority would tie them).
  // Nothing runs before the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Order().empty());
  loader.Start();
  ASSERT_TRUE(WaitFor([&] { return d.GetState() == 0 && Order().size() == 4; }));
  EXPECT_EQ(Order(), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(a.GetState(), 4);
  EXPECT_EQ(c.GetState(), 5);  // a reload
  EXPECT_EQ(d.GetState(), 0);  // failed
  ASSERT_TRUE(WaitFor([&] { return !loader.IsRunning(); }));
}

TEST(Strm2Loader, CancelledRequestsNeverLoadAndGiveBackTheReloadFlag) {
  ClearOrder();
  strm2LOADER loader;
  std::atomic<bool> gate{false};
  ENTRY busy(1, 9), r(2, 1), s(3, 1);
  busy.gate = &gate;
  r.flags = strm2STREAM_ENTRY::FLAG_RELOAD | 1;
  loader.PostRequest(&busy, 0, false);
  loader.PostRequest(&r, 1, false);
  loader.Start();
  ASSERT_TRUE(WaitFor([&] { return busy.GetState() == 3; }));
  loader.Cancel(&r);  // queued, not yet taken
  loader.PostRequest(&s, 0, false);
  loader.Cancel(&s);  // still pending
  EXPECT_EQ(r.GetState(), 0);
  EXPECT_EQ(s.GetState(), 0);
  EXPECT_EQ(r.GetFlags(), 1);
  gate = true;
  loader.Start();
  ASSERT_TRUE(WaitFor([&] { return busy.GetState() == 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Order(), (std::vector<int>{1}));
}

TEST(Strm2Loader, CallbacksRunFirstAndStopFlushes) {
  ClearOrder();
  strm2LOADER loader;
  ENTRY a(1, 1), cb(2, 0);
  loader.PostCallback(&cb, 7);
  EXPECT_EQ(cb.GetState(), 2);
  loader.Start();
  ASSERT_TRUE(WaitFor([&] { return cb.Finished().size() == 1; }));
  EXPECT_EQ(cb.Finished()[0], 7);
  EXPECT_TRUE(WaitFor([&] { return cb.GetState() == 0; }));
  // Stop empties the queues (states back to 0) and runs pending callbacks.
  loader.PostRequest(&a, 0, false);
  loader.PostCallback(&cb, 3);
  loader.StopAndFlush();
  EXPECT_EQ(a.GetState(), 0);
  EXPECT_EQ(cb.Finished().size(), 2u);
  EXPECT_FALSE(loader.IsRunning());
  // A stop with only a callback pending still runs it.
  ENTRY c(3, 0);
  loader.PostCallback(&c, 1);
  loader.StopAndFlush();
  EXPECT_EQ(c.Finished().size(), 1u);
}

TEST(Strm2Loader, DestructionWaitsForTheRunningLoad) {
  ClearOrder();
  std::atomic<bool> gate{false};
  ENTRY e(1, 1);
  e.gate = &gate;
  auto *loader = new strm2LOADER;
  loader->PostRequest(&e, 0, false);
  loader->Start();
  ASSERT_TRUE(WaitFor([&] { return e.GetState() == 3; }));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate = true;
  });
  delete loader;  // returns only after Load did
  EXPECT_EQ(Order(), (std::vector<int>{1}));
  release.join();
}
