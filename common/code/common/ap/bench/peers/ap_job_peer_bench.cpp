// The job benchmarks' peer: a plain std::thread pool with a mutex-guarded
// queue, on the same batch and tasks as our job manager, in a program that
// does not link the engine's operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../ap_job_bench_work.h"

namespace {

using apjob::kBatch;
using apjob::kWorkers;
using apjob::Work;

std::atomic<int64_t> g_sink{0};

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

BENCHMARK(BM_StdThreadPoolBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);
