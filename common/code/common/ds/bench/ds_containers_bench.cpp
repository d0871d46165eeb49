// Engine containers against the standard library in one program:
// dsHASH_MAP vs std::unordered_map (string and integer keys, insert and
// find), dsSort vs std::sort, dsSTRING appends vs std::string.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_sort.h"
#include "common/ds/ds_string.h"

namespace {

constexpr int kKeys = 10000;

const std::vector<std::string> &StdKeys() {
  static std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    std::mt19937 rng(1);
    for (int i = 0; i < kKeys; ++i) k.push_back("entity/name_" + std::to_string(rng() % 1000000) + "_" + std::to_string(i));
    return k;
  }();
  return keys;
}

const std::vector<dsSTRING> &DsKeys() {
  static std::vector<dsSTRING> keys = [] {
    std::vector<dsSTRING> k;
    for (const auto &s : StdKeys()) k.emplace_back(s.c_str());
    return k;
  }();
  return keys;
}

const std::vector<int32_t> &IntKeys() {
  static std::vector<int32_t> keys = [] {
    std::vector<int32_t> k;
    std::mt19937 rng(2);
    for (int i = 0; i < kKeys; ++i) k.push_back(int32_t(rng()));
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
void BM_StdUnorderedMapStringInsert(benchmark::State &state) {
  const auto &keys = StdKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
    benchmark::DoNotOptimize(map.size());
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
void BM_StdUnorderedMapStringFind(benchmark::State &state) {
  const auto &keys = StdKeys();
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto &k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Hash maps: integer keys
void BM_DsHashMapIntInsert(benchmark::State &state) {
  const auto &keys = IntKeys();
  for (auto _ : state) {
    dsHASH_MAP<int32_t, int> map;
    for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
void BM_StdUnorderedMapIntInsert(benchmark::State &state) {
  const auto &keys = IntKeys();
  for (auto _ : state) {
    std::unordered_map<int32_t, int> map;
    for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
void BM_DsHashMapIntFind(benchmark::State &state) {
  const auto &keys = IntKeys();
  dsHASH_MAP<int32_t, int> map;
  for (int i = 0; i < kKeys; ++i) map.FindOrInsertNode(keys[size_t(i)], i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys) sum += *map.FindValue(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
void BM_StdUnorderedMapIntFind(benchmark::State &state) {
  const auto &keys = IntKeys();
  std::unordered_map<int32_t, int> map;
  for (int i = 0; i < kKeys; ++i) map[keys[size_t(i)]] = i;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Sorting 100,000 random integers
constexpr int kSortN = 100000;
const std::vector<int32_t> &SortInput() {
  static std::vector<int32_t> v = [] {
    std::vector<int32_t> x(kSortN);
    std::mt19937 rng(3);
    for (auto &e : x) e = int32_t(rng());
    return x;
  }();
  return v;
}
void BM_DsSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> v = SortInput();
    state.ResumeTiming();
    dsSort(v.data(), v.data() + v.size(), [](int32_t a, int32_t b) { return a < b; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortN);
}
void BM_StdSort(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> v = SortInput();
    state.ResumeTiming();
    std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) { return a < b; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortN);
}

// Appending: 4,096 pieces of a short name and one character each
void BM_DsStringAppend(benchmark::State &state) {
  for (auto _ : state) {
    dsSTRING s;
    for (int i = 0; i < 4096; ++i) {
      s += "name_";
      s += char('a' + (i & 15));
    }
    benchmark::DoNotOptimize(s.CStr());
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}
void BM_StdStringAppend(benchmark::State &state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < 4096; ++i) {
      s += "name_";
      s += char('a' + (i & 15));
    }
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}

}  // namespace

BENCHMARK(BM_DsHashMapStringInsert);
BENCHMARK(BM_StdUnorderedMapStringInsert);
BENCHMARK(BM_DsHashMapStringFind);
BENCHMARK(BM_StdUnorderedMapStringFind);
BENCHMARK(BM_DsHashMapIntInsert);
BENCHMARK(BM_StdUnorderedMapIntInsert);
BENCHMARK(BM_DsHashMapIntFind);
BENCHMARK(BM_StdUnorderedMapIntFind);
BENCHMARK(BM_DsSort);
BENCHMARK(BM_StdSort);
BENCHMARK(BM_DsStringAppend);
BENCHMARK(BM_StdStringAppend);
