// dsSort against std::sort over the shapes that matter to an introsort:
// random, all equal, descending, and depth-exhausting (an input crafted so
// that every pivot is the worst one until the depth limit hands over to heap
// sort), from 10 to 1,000,000 int32 elements. Inputs are built once per
// shape and size; each iteration sorts a fresh copy (copy time excluded).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "common/ds/ds_sort.h"

namespace {

enum SHAPE { RANDOM, EQUAL, DESCENDING, DEPTH_EXHAUSTING };

// McIlroy's adversary run against dsSort itself: undecided values are
// frozen as low as the comparisons allow around the pivot candidate. A
// replay of the frozen values takes the same path to the depth limit.
std::vector<int32_t> Killer(int32_t n) {
  std::vector<int32_t> val(static_cast<size_t>(n), n), ptr(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ptr[size_t(i)] = i;
  int32_t solid = 0, candidate = 0;
  auto less = [&](int32_t x, int32_t y) {
    int32_t &vx = val[size_t(x)], &vy = val[size_t(y)];
    if (vx == n && vy == n) {
      if (x == candidate) vx = solid++;
      else vy = solid++;
    }
    if (vx == n) candidate = x;
    else if (vy == n) candidate = y;
    return vx < vy;
  };
  dsSort(ptr.data(), ptr.data() + n, less);
  for (int32_t &v : val)
    if (v == n) v = solid++;
  return val;
}

const std::vector<int32_t> &Input(SHAPE shape, int32_t n) {
  static std::map<std::pair<int, int32_t>, std::vector<int32_t>> cache;
  auto &v = cache[{int(shape), n}];
  if (!v.empty()) return v;
  if (shape == DEPTH_EXHAUSTING) return v = Killer(n);
  v.resize(static_cast<size_t>(n));
  std::mt19937 rng(7);
  for (int32_t i = 0; i < n; ++i)
    v[size_t(i)] = shape == RANDOM ? int32_t(rng()) : shape == EQUAL ? 42 : n - i;
  return v;
}

template <bool kOurs> void BM_Sort(benchmark::State &state) {
  SHAPE shape = SHAPE(state.range(0));
  int32_t n = int32_t(state.range(1));
  const std::vector<int32_t> &input = Input(shape, n);
  std::vector<int32_t> v(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(input.begin(), input.end(), v.begin());
    state.ResumeTiming();
    if constexpr (kOurs) dsSort(v.data(), v.data() + v.size(), [](int32_t a, int32_t b) { return a < b; });
    else std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) { return a < b; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void Shapes(benchmark::internal::Benchmark *b) {
  for (int shape = RANDOM; shape <= DEPTH_EXHAUSTING; ++shape)
    for (int n : {10, 100, 1000, 10000, 100000, 1000000}) b->Args({shape, n});
}

}  // namespace

BENCHMARK(BM_Sort<true>)->Name("DsSort")->Apply(Shapes);
BENCHMARK(BM_Sort<false>)->Name("StdSort")->Apply(Shapes);
