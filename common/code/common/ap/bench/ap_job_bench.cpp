// Job submission and completion throughput with 8 workers: a batch of small
// tasks submitted from one thread and waited for, on our job manager against
// a plain std::thread pool with a mutex-guarded queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_job_manager.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kBatch = 4096;

// A little work per task, the same on both sides.
inline void Work(std::atomic<int64_t> &sink) {
  int64_t x = 0;
  for (int i = 0; i < 64; ++i) x += i * i;
  sink.fetch_add(x, std::memory_order_relaxed);
}

std::atomic<int64_t> g_sink{0};

class WorkOp : public apASYNC_OP {
public:
  void Run() override { Work(g_sink); }
};
class JoinOp : public apASYNC_OP {
public:
  void Run() override {}
};

void BM_JobManagerBatch(benchmark::State &state) {
  apJOB_MANAGER m("benchJobMng", kWorkers, 3, kBatch);
  std::vector<WorkOp> ops(kBatch);
  JoinOp join;
  for (auto _ : state) {
    join.Reset();
    for (WorkOp &op : ops) {
      op.Reset();
      apASYNC_OP::AddWaiter(&join, &op);
    }
    for (WorkOp &op : ops) apASYNC_OP::Submit(&m, &op);
    apASYNC_OP::Submit(&m, &join);
    join.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The peer: workers pop std::function tasks from a deque under one mutex.
class ThreadPool {
public:
  explicit ThreadPool(int n) {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~ThreadPool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto &t : threads_) t.join();
  }
  void Submit(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back(std::move(f));
    }
    cv_.notify_one();
  }

private:
  void Loop() {
    for (;;) {
      std::function<void()> f;
      {
        std::unique_lock<std::mutex> hold(lock_);
        cv_.wait(hold, [this] { return stop_ || !queue_.empty(); });
        if (stop_ && queue_.empty()) return;
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      f();
    }
  }
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> queue_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
};

void BM_StdThreadPoolBatch(benchmark::State &state) {
  ThreadPool pool(kWorkers);
  std::mutex doneLock;
  std::condition_variable doneCv;
  for (auto _ : state) {
    std::atomic<int> left{kBatch};
    for (int i = 0; i < kBatch; ++i) {
      pool.Submit([&] {
        Work(g_sink);
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          std::lock_guard<std::mutex> hold(doneLock);
          doneCv.notify_one();
        }
      });
    }
    std::unique_lock<std::mutex> hold(doneLock);
    doneCv.wait(hold, [&] { return left.load(std::memory_order_acquire) == 0; });
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_JobManagerBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdThreadPoolBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);
