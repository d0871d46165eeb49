// The allocator benchmarks' workload, shared by the program that measures
// apMalloc and the peer programs (glibc malloc, mimalloc), which run apart:
// our program replaces the global operator new, and a peer must run on its
// own allocator alone. Each iteration allocates a batch of blocks, touches
// them and frees them in a scrambled order; the steady form repeats one batch
// of sizes, the varying form draws a new batch of sizes every iteration out of
// 64, so that a freed block seldom fits the next request exactly.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace apbench {

constexpr int kBatch = 256;
constexpr int kSizeSets = 64;

struct WORKLOAD {
  std::vector<std::vector<size_t>> sizes;
  std::vector<int> freeOrder;
  WORKLOAD(size_t lo, size_t hi, unsigned seed, int sets) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> size(lo, hi);
    sizes.resize(static_cast<size_t>(sets));
    for (auto &set : sizes)
      for (int i = 0; i < kBatch; ++i) set.push_back(size(rng));
    for (int i = 0; i < kBatch; ++i) freeOrder.push_back(i);
    std::shuffle(freeOrder.begin(), freeOrder.end(), rng);
  }
};

template <typename ALLOC>
void Run(benchmark::State &state, size_t lo, size_t hi, int sets) {
  WORKLOAD work(lo, hi, 1234u + static_cast<unsigned>(state.thread_index()), sets);
  void *blocks[kBatch];
  size_t set = 0;
  for (auto _ : state) {
    const std::vector<size_t> &sizes = work.sizes[set];
    if (++set == work.sizes.size()) set = 0;
    for (int i = 0; i < kBatch; ++i) {
      blocks[i] = ALLOC::Alloc(sizes[static_cast<size_t>(i)]);
      static_cast<char *>(blocks[i])[0] = static_cast<char>(i);
    }
    benchmark::ClobberMemory();
    for (int i = 0; i < kBatch; ++i) ALLOC::Free(blocks[work.freeOrder[static_cast<size_t>(i)]]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace apbench

// Registers the four cases (small and medium blocks, steady and varying
// sizes) at 1 and 8 threads for an allocator ALLOC named NAME.
#define apBENCH_ALLOCATOR(NAME, ALLOC)                                                                           \
  void BM_Small_##NAME(benchmark::State &s) { apbench::Run<ALLOC>(s, 16, 256, 1); }                            \
  void BM_Medium_##NAME(benchmark::State &s) { apbench::Run<ALLOC>(s, 4096, 65536, 1); }                       \
  void BM_SmallVarying_##NAME(benchmark::State &s) { apbench::Run<ALLOC>(s, 16, 256, apbench::kSizeSets); }    \
  void BM_MediumVarying_##NAME(benchmark::State &s) { apbench::Run<ALLOC>(s, 4096, 65536, apbench::kSizeSets); } \
  BENCHMARK(BM_Small_##NAME)->Threads(1)->Threads(8)->UseRealTime();                                           \
  BENCHMARK(BM_Medium_##NAME)->Threads(1)->Threads(8)->UseRealTime();                                          \
  BENCHMARK(BM_SmallVarying_##NAME)->Threads(1)->Threads(8)->UseRealTime();                                    \
  BENCHMARK(BM_MediumVarying_##NAME)->Threads(1)->Threads(8)->UseRealTime()
