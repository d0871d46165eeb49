// The frame on the engine's job managers: the latency of one frame whose
// graph holds update, post-update and late tasks, and the throughput of a
// parallel task spread over the engine workers. The peers (a plain
// std::thread pool) run in gs_bench_peers, on the C run time's allocator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_json.h"
#include "gs_frame_bench_work.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_parallel_frame_task.h"

namespace {

std::atomic<int64_t> g_sink{0};

// A dedicated server's managers with kWorkers engine workers, no frame cap,
// and a running logger (with no handlers) for the frame's own log line.
struct ENGINE {
  ENGINE() {
    apLogInit(apLOG_SETTINGS());
    apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
    apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(gsbench::kWorkers));
    gsMT_InitJobMng();
    gsMsgInit();
  }
  ~ENGINE() {
    gsMsgDone();
    gsMT_DoneJobMng();
    gsMT_ReleaseJobManagers();
    apLogShutdown();
  }
};

struct WORK_TASK : gsFRAME_TASK {
  WORK_TASK(int32_t kind, int32_t seed) : gsFRAME_TASK("bench", true, false), seed(seed) { threadKind = kind; }
  void Run() override { gsbench::Work(g_sink, seed); }
  int32_t seed;
};

void BM_FrameGraphLatency(benchmark::State &state) {
  ENGINE engine;
  std::vector<std::unique_ptr<WORK_TASK>> tasks;
  for (int i = 0; i < gsbench::kUpdateTasks; ++i) tasks.emplace_back(new WORK_TASK(GS_TASK_UPDATE, i));
  for (int i = 0; i < gsbench::kPostTasks; ++i) tasks.emplace_back(new WORK_TASK(GS_TASK_POST_UPDATE, i));
  for (int i = 0; i < gsbench::kLateTasks; ++i) tasks.emplace_back(new WORK_TASK(GS_TASK_LATE, i));
  for (auto _ : state) gsProcessFrame();
  state.SetItemsProcessed(state.iterations());
}

struct ITEMS : gsPARALLEL_TASK {
  ITEMS() : gsPARALLEL_TASK(gsbench::kWorkers, gsbench::kChunk) {}
  const char *TypeName() const override { return "BenchItems"; }
  int32_t ItemCount() const override { return gsbench::kItems; }
  void RunItem(int32_t index) override { gsbench::Work(g_sink, index); }
};

void BM_ParallelForFrame(benchmark::State &state) {
  ENGINE engine;
  ITEMS items;
  gsPARALLEL_FRAME_TASK parallel("bench", items);
  for (auto _ : state) gsProcessFrame();
  state.SetItemsProcessed(state.iterations() * gsbench::kItems);
}

// Frame pacing at a cap: how far each frame's measured time lies from 1/F.
void BM_FramePacing(benchmark::State &state) {
  ENGINE engine;
  gsCfgMaxFpsValue.SetFromJson(dsJSON::MakeFloat(static_cast<float>(state.range(0))));
  const double target = 1.0 / static_cast<double>(state.range(0));
  double worst = 0.0, sum = 0.0, sumSq = 0.0;
  int64_t n = 0;
  gsProcessFrame();  // the first frame has nothing to measure against
  for (auto _ : state) {
    gsProcessFrame();
    const double t = gsGetFrameTiming().frameTime;
    const double off = t - target;
    worst = std::max(worst, std::fabs(off));
    sum += off;
    sumSq += off * off;
    ++n;
  }
  gsCfgMaxFpsValue.SetFromJson(dsJSON::MakeFloat(0.0f));
  const double mean = n ? sum / static_cast<double>(n) : 0.0;
  state.counters["mean_over_us"] = mean * 1e6;
  state.counters["stddev_us"] = n ? std::sqrt(std::max(0.0, sumSq / static_cast<double>(n) - mean * mean)) * 1e6 : 0.0;
  state.counters["worst_us"] = worst * 1e6;
}

}  // namespace

BENCHMARK(BM_FramePacing)->Arg(24)->Arg(60)->Iterations(120)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameGraphLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParallelForFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
