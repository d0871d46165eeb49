// The peers of kvl_bench's script-memory cases: glibc malloc/free and the
// standard pool resources on the same workloads. A separate program on
// purpose: kvl_bench links the engine, whose replaced operator new would put
// the pmr resources' upstream on the engine allocator. This program links no
// engine library.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>
#include <vector>

#include "../kvl_memory_bench_workload.h"

namespace {

using namespace kvlMemBench;

void BM_MallocChurn(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        RunChurn([](int32_t size) { return std::malloc(size_t(size)); }, [](void *p, int32_t) { std::free(p); }));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_MallocChurn)->Threads(1)->Threads(4)->UseRealTime();

// One unsynchronized resource per thread: the only way it may be used from
// several threads.
void BM_PmrUnsyncPoolChurn(benchmark::State &state) {
  std::pmr::unsynchronized_pool_resource pool;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunChurn([&pool](int32_t size) { return pool.allocate(size_t(size), kAlign); },
                                      [&pool](void *p, int32_t size) { pool.deallocate(p, size_t(size), kAlign); }));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PmrUnsyncPoolChurn)->Threads(1)->Threads(4)->UseRealTime();

// One synchronized resource shared by every thread, as our allocator is.
std::pmr::synchronized_pool_resource &SharedSync() {
  static auto *pool = new std::pmr::synchronized_pool_resource;
  return *pool;
}

void BM_PmrSyncPoolChurn(benchmark::State &state) {
  std::pmr::synchronized_pool_resource &pool = SharedSync();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunChurn([&pool](int32_t size) { return pool.allocate(size_t(size), kAlign); },
                                      [&pool](void *p, int32_t size) { pool.deallocate(p, size_t(size), kAlign); }));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PmrSyncPoolChurn)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocCreateRelease(benchmark::State &state) {
  std::vector<void *> blocks(kPoolBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kPoolBlocks; ++i) blocks[size_t(i)] = std::malloc(kPoolBlockSize);
    for (int i = kPoolBlocks - 1; i >= 0; --i) std::free(blocks[size_t(i)]);
  }
  state.SetItemsProcessed(state.iterations() * kPoolBlocks);
}
BENCHMARK(BM_MallocCreateRelease)->Unit(benchmark::kMillisecond);

void BM_PmrUnsyncPoolCreateRelease(benchmark::State &state) {
  std::pmr::unsynchronized_pool_resource pool;
  std::vector<void *> blocks(kPoolBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kPoolBlocks; ++i) blocks[size_t(i)] = pool.allocate(kPoolBlockSize, kAlign);
    for (int i = kPoolBlocks - 1; i >= 0; --i) pool.deallocate(blocks[size_t(i)], kPoolBlockSize, kAlign);
  }
  state.SetItemsProcessed(state.iterations() * kPoolBlocks);
}
BENCHMARK(BM_PmrUnsyncPoolCreateRelease)->Unit(benchmark::kMillisecond);

}  // namespace
