// The frame benchmarks' peer: the same phases and the same parallel loop on a
// plain std::thread pool (a mutex-guarded std::deque of std::function, a
// counter and a condition variable per phase), in a program that does not
// link the engine's operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../gs_frame_bench_work.h"

namespace {

std::atomic<int64_t> g_sink{0};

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
  // Runs count calls of f(i) and returns when all have finished.
  void RunPhase(int count, const std::function<void(int)> &f) {
    std::atomic<int> left{count};
    std::mutex doneLock;
    std::condition_variable doneCv;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (int i = 0; i < count; ++i)
        queue_.push_back([&, i] {
          f(i);
          if (left.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> h(doneLock);
            doneCv.notify_one();
          }
        });
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> hold(doneLock);
    doneCv.wait(hold, [&] { return left.load() == 0; });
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

void BM_FrameGraphLatencyPeer(benchmark::State &state) {
  ThreadPool pool(gsbench::kWorkers);
  auto work = [](int i) { gsbench::Work(g_sink, i); };
  for (auto _ : state) {
    pool.RunPhase(gsbench::kUpdateTasks, work);
    pool.RunPhase(gsbench::kPostTasks, work);
    pool.RunPhase(gsbench::kLateTasks, work);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same claiming rule as the engine's parallel task: each of the workers
// takes runs of min(ceil(remaining / workers), chunk) items.
void BM_ParallelForPeer(benchmark::State &state) {
  ThreadPool pool(gsbench::kWorkers);
  std::atomic<int> next{0};
  auto claim = [&](int) {
    for (;;) {
      int start = next.load();
      int n = 0;
      do {
        if (start >= gsbench::kItems) return;
        const int remaining = gsbench::kItems - start;
        n = (remaining + gsbench::kWorkers - 1) / gsbench::kWorkers;
        if (n > gsbench::kChunk) n = gsbench::kChunk;
        if (n < 1) n = 1;
      } while (!next.compare_exchange_weak(start, start + n));
      for (int i = start; i < start + n; ++i) gsbench::Work(g_sink, i);
    }
  };
  for (auto _ : state) {
    next.store(0);
    pool.RunPhase(gsbench::kWorkers, claim);
  }
  state.SetItemsProcessed(state.iterations() * gsbench::kItems);
}

}  // namespace

BENCHMARK(BM_FrameGraphLatencyPeer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParallelForPeer)->UseRealTime()->Unit(benchmark::kMicrosecond);
