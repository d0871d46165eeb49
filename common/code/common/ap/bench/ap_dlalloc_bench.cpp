// apMalloc/apFree against glibc malloc/free, at 1 and 8 threads, for small
// (16-256 byte) and medium (4-64 KiB) blocks. Each iteration allocates a batch
// of blocks, touches them and frees them in a scrambled order.
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBatch = 256;

struct WORKLOAD {
  std::vector<size_t> sizes;
  std::vector<int> freeOrder;
  WORKLOAD(size_t lo, size_t hi, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> size(lo, hi);
    for (int i = 0; i < kBatch; ++i) sizes.push_back(size(rng));
    for (int i = 0; i < kBatch; ++i) freeOrder.push_back(i);
    std::shuffle(freeOrder.begin(), freeOrder.end(), rng);
  }
};

struct OURS {
  static void *Alloc(size_t n) { return apMalloc(n); }
  static void Free(void *p) { apFree(p); }
};
struct GLIBC {
  static void *Alloc(size_t n) { return std::malloc(n); }
  static void Free(void *p) { std::free(p); }
};

template <typename ALLOC>
void Run(benchmark::State &state, size_t lo, size_t hi) {
  WORKLOAD work(lo, hi, 1234u + static_cast<unsigned>(state.thread_index()));
  void *blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      blocks[i] = ALLOC::Alloc(work.sizes[i]);
      static_cast<char *>(blocks[i])[0] = static_cast<char>(i);
    }
    benchmark::ClobberMemory();
    for (int i = 0; i < kBatch; ++i) ALLOC::Free(blocks[work.freeOrder[i]]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Small_apMalloc(benchmark::State &s) { Run<OURS>(s, 16, 256); }
void BM_Small_glibc(benchmark::State &s) { Run<GLIBC>(s, 16, 256); }
void BM_Medium_apMalloc(benchmark::State &s) { Run<OURS>(s, 4096, 65536); }
void BM_Medium_glibc(benchmark::State &s) { Run<GLIBC>(s, 4096, 65536); }

}  // namespace

BENCHMARK(BM_Small_apMalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Small_glibc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Medium_apMalloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Medium_glibc)->Threads(1)->Threads(8)->UseRealTime();
