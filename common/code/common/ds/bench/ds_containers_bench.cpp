// Engine containers: dsHASH_MAP (string and integer keys, insert and find),
// dsSort and dsSTRING appends. Their standard-library peers run in a separate
// program, ds_bench_peers (bench/peers/), so that the peers use glibc malloc
// and not the engine's replaced operator new, which this program links.
// Both programs build their inputs from ds_bench_inputs.h.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/ds/bench/ds_bench_inputs.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_sort.h"
#include "common/ds/ds_string.h"

namespace {

using dsBench::kAppendPieces;
using dsBench::kKeys;
using dsBench::kSortN;

const std::vector<dsSTRING> &DsKeys() {
  static std::vector<dsSTRING> keys = [] {
    std::vector<dsSTRING> k;
    for (const auto &s : dsBench::StringKeys()) k.emplace_back(s.c_str());
    return k;
  }();
  return keys;
}

// Hash maps: string keys
void BM_DsHashMapStringInsert(benchmark::State &state) {
  const auto &keys = DsKeys();
  for (auto _ : state) {
    dsHASH_MAP<dsSTRING, int> map;
    for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
void BM_DsHashMapStringFind(benchmark::State &state) {
  const auto &keys = DsKeys();
  dsHASH_MAP<dsSTRING, int> map;
  for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto &k : keys) sum += *map.FindValue(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Hash maps: integer keys
void BM_DsHashMapIntInsert(benchmark::State &state) {
  const auto &keys = dsBench::IntKeys();
  for (auto _ : state) {
    dsHASH_MAP<int32_t, int> map;
    for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
void BM_DsHashMapIntFind(benchmark::State &state) {
  const auto &keys = dsBench::IntKeys();
  dsHASH_MAP<int32_t, int> map;
  for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys) sum += *map.FindValue(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Sorting 100,000 random integers
void BM_DsSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> v = dsBench::SortInput();
    state.ResumeTiming();
    dsSort(v.data(), v.data() + v.size(), [](int32_t a, int32_t b) { return a < b; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortN);
}

// Appending: 4,096 pieces of a short name and one character each
void BM_DsStringAppend(benchmark::State &state) {
  for (auto _ : state) {
    dsSTRING s;
    for (int i = 0; i < kAppendPieces; ++i) {
      s += "name_";
      s += char('a' + (i & 15));
    }
    benchmark::DoNotOptimize(s.CStr());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kAppendPieces);
}

}  // namespace

BENCHMARK(BM_DsHashMapStringInsert);
BENCHMARK(BM_DsHashMapStringFind);
BENCHMARK(BM_DsHashMapIntInsert);
BENCHMARK(BM_DsHashMapIntFind);
BENCHMARK(BM_DsSort);
BENCHMARK(BM_DsStringAppend);
