// The standard-library peers of ds_bench's container cases: std::unordered_map
// (string and integer keys, insert and find), std::sort and std::string
// appends. A separate program on purpose: the engine replaces the global
// operator new, and a peer measured inside ds_bench would run on the engine
// allocator instead of glibc malloc. This program links no engine library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "../ds_bench_inputs.h"

namespace {

using dsBench::kAppendPieces;
using dsBench::kKeys;
using dsBench::kSortN;

void BM_StdUnorderedMapStringInsert(benchmark::State &state) {
  const auto &keys = dsBench::StringKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdUnorderedMapStringFind(benchmark::State &state) {
  const auto &keys = dsBench::StringKeys();
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto &k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdUnorderedMapIntInsert(benchmark::State &state) {
  const auto &keys = dsBench::IntKeys();
  for (auto _ : state) {
    std::unordered_map<int32_t, int> map;
    for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdUnorderedMapIntFind(benchmark::State &state) {
  const auto &keys = dsBench::IntKeys();
  std::unordered_map<int32_t, int> map;
  for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> v = dsBench::SortInput();
    state.ResumeTiming();
    std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) { return a < b; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortN);
}

void BM_StdStringAppend(benchmark::State &state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendPieces; ++i) {
      s += "name_";
      s += char('a' + (i & 15));
    }
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kAppendPieces);
}

}  // namespace

BENCHMARK(BM_StdUnorderedMapStringInsert);
BENCHMARK(BM_StdUnorderedMapStringFind);
BENCHMARK(BM_StdUnorderedMapIntInsert);
BENCHMARK(BM_StdUnorderedMapIntFind);
BENCHMARK(BM_StdSort);
BENCHMARK(BM_StdStringAppend);
