// Job submission and completion throughput with 8 workers: a batch of small
// tasks submitted from one thread and waited for, on our job manager. The
// peer, a plain std::thread pool with a mutex-guarded queue, runs in the peer
// program (peers/), on the C run time's allocator rather than ours.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "ap_job_bench_work.h"
#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_job_manager.h"

namespace {

using apjob::kBatch;
using apjob::kWorkers;
using apjob::Work;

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

}  // namespace

BENCHMARK(BM_JobManagerBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);
