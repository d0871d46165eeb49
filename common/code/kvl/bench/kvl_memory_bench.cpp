// Script memory: the bucketed script allocator under the churn of mixed
// script-object sizes (one and four threads sharing one allocator), and an
// object pool creating and releasing one million small blocks. The glibc
// malloc and std::pmr peers of the same workloads run in kvl_bench_peers.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/ds/ds_json.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_bucketed_allocator.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_memory_bench_workload.h"

namespace {

using namespace kvlMemBench;

kvlBUCKETED_ALLOCATOR &Shared() {
  static kvlBUCKETED_ALLOCATOR *a = new kvlBUCKETED_ALLOCATOR;
  return *a;
}

void BM_BucketedChurn(benchmark::State &state) {
  kvlBUCKETED_ALLOCATOR &a = Shared();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        RunChurn([&a](int32_t size) { return a.Alloc(size, kAlign); }, [&a](void *p, int32_t) { a.Free(p); }));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_BucketedChurn)->Threads(1)->Threads(4)->UseRealTime();

void BM_ObjectPoolCreateRelease(benchmark::State &state) {
  kvlRegisterCfgVars();
  kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(2 * kPoolBlocks));
  kvlOBJECT_POOL pool(kvlDefaultAllocator, kPoolBlockSize, kAlign, 1000);
  std::vector<void *> blocks(kPoolBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kPoolBlocks; ++i) blocks[size_t(i)] = pool.Alloc(kPoolBlockSize, kAlign);
    for (int i = kPoolBlocks - 1; i >= 0; --i) pool.Free(blocks[size_t(i)]);
  }
  state.SetItemsProcessed(state.iterations() * kPoolBlocks);
}
BENCHMARK(BM_ObjectPoolCreateRelease)->Unit(benchmark::kMillisecond);

}  // namespace
