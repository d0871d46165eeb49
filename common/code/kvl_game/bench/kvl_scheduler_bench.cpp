// The delegate scheduler at 10k to 100k entries: filling it, and filling
// then draining it tick by tick (repeats re-inserted). The peer with the
// same order and tie-break runs in kvl_game_bench_peers.
#include <benchmark/benchmark.h>

#include "kvl_game/schedulers/kvl_async_scheduler.h"
#include "kvl_scheduler_bench_workload.h"

namespace {

int64_t g_runs = 0;
bool CountRun(const kvlOBJ_REF &) {
  ++g_runs;
  return false;
}

void Fill(kvlASYNC_SCHEDULER &s, const std::vector<int32_t> &delays) {
  const kvlOBJ_REF none;
  for (size_t i = 0; i < delays.size(); ++i)
    s.Add(1, delays[i], kvlSchedBench::Repeats(int32_t(i)) ? kvlSchedBench::kRepeatIntervalMs : -1, none);
}

void BM_SchedulerFill(benchmark::State &state) {
  const std::vector<int32_t> delays = kvlSchedBench::Delays(int32_t(state.range(0)));
  for (auto _ : state) {
    kvlASYNC_SCHEDULER s;
    s.invoke = &CountRun;
    Fill(s, delays);
    benchmark::DoNotOptimize(s.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerFill)->Arg(10000)->Arg(30000)->Arg(100000);

void BM_SchedulerFillAndDrain(benchmark::State &state) {
  const std::vector<int32_t> delays = kvlSchedBench::Delays(int32_t(state.range(0)));
  for (auto _ : state) {
    kvlASYNC_SCHEDULER s;
    s.invoke = &CountRun;
    Fill(s, delays);
    // The repeating tenth keeps running until the client cancels it all,
    // one interval after the last one-shot entry was due.
    for (int32_t ms = 1; s.Count() > 0; ++ms) {
      s.Tick(float(ms) / 1000.0f + 0.0005f);
      if (ms == kvlSchedBench::kMaxDelayMs + kvlSchedBench::kRepeatIntervalMs) s.CancelAll(1);
    }
  }
  benchmark::DoNotOptimize(g_runs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerFillAndDrain)->Arg(10000)->Arg(30000)->Arg(100000);

}  // namespace
