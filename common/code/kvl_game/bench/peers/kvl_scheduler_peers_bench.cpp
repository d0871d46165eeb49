// The peer of the scheduler benchmarks: std::priority_queue ordered by due
// time, then sequence number (the entry scheduled first runs first), over
// the same workload; on glibc malloc.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <vector>

#include "../kvl_scheduler_bench_workload.h"

namespace {

struct ENTRY {
  int32_t ownerId;
  int32_t seq;
  int32_t due;
  int32_t interval;
  void *delegate;
};

// priority_queue keeps the largest on top: "less" means runs later.
struct RUNS_LATER {
  bool operator()(const ENTRY &a, const ENTRY &b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
};

struct PEER {
  std::priority_queue<ENTRY, std::vector<ENTRY>, RUNS_LATER> queue;
  int32_t lastSeq = 0;
  int64_t runs = 0;
  PEER() {
    std::vector<ENTRY> storage;
    storage.reserve(100000);
    queue = std::priority_queue<ENTRY, std::vector<ENTRY>, RUNS_LATER>(RUNS_LATER(), std::move(storage));
  }
  void Add(int32_t delay, int32_t interval) { queue.push(ENTRY{1, ++lastSeq, delay, interval, nullptr}); }
  void Tick(int32_t nowMs) {
    while (!queue.empty() && queue.top().due < nowMs) {
      ENTRY e = queue.top();
      queue.pop();
      if (e.ownerId == -1) continue;
      ++runs;
      if (e.interval >= 0) {
        e.due = e.due + e.interval > nowMs ? e.due + e.interval : nowMs;
        queue.push(e);
      }
    }
  }
  // A heap can't be walked to cancel in place: rebuild without the owner's entries.
  void CancelAll(int32_t owner) {
    std::vector<ENTRY> keep;
    while (!queue.empty()) {
      if (queue.top().ownerId != owner) keep.push_back(queue.top());
      queue.pop();
    }
    for (const ENTRY &e : keep) queue.push(e);
  }
};

void Fill(PEER &p, const std::vector<int32_t> &delays) {
  for (size_t i = 0; i < delays.size(); ++i)
    p.Add(delays[i], kvlSchedBench::Repeats(int32_t(i)) ? kvlSchedBench::kRepeatIntervalMs : -1);
}

void BM_PriorityQueueFill(benchmark::State &state) {
  const std::vector<int32_t> delays = kvlSchedBench::Delays(int32_t(state.range(0)));
  for (auto _ : state) {
    PEER p;
    Fill(p, delays);
    benchmark::DoNotOptimize(p.queue.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PriorityQueueFill)->Arg(10000)->Arg(30000)->Arg(100000);

void BM_PriorityQueueFillAndDrain(benchmark::State &state) {
  const std::vector<int32_t> delays = kvlSchedBench::Delays(int32_t(state.range(0)));
  int64_t runs = 0;
  for (auto _ : state) {
    PEER p;
    Fill(p, delays);
    for (int32_t ms = 1; !p.queue.empty(); ++ms) {
      p.Tick(ms);
      if (ms == kvlSchedBench::kMaxDelayMs + kvlSchedBench::kRepeatIntervalMs) p.CancelAll(1);
    }
    runs += p.runs;
  }
  benchmark::DoNotOptimize(runs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PriorityQueueFillAndDrain)->Arg(10000)->Arg(30000)->Arg(100000);

}  // namespace
