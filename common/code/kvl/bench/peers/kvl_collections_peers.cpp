// Peers of the script collection benchmarks: std::unordered_map<std::string,
// value> and std::vector<value> on glibc malloc, doing what BM_KvlDict and
// BM_KvlArray do. The value is a stand-in with kvlVAL's layout (32 bytes: a
// tag and a 24-byte payload); an int value is copied as kvlVAL copies one,
// tag and payload bytes, so the peers move the same amount of data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "../kvl_bench_inputs.h"

namespace {

struct VALUE {
  int32_t tag = 0;
  int32_t pad = 0;
  alignas(8) unsigned char payload[24] = {};

  void SetInt(int32_t v) {
    tag = 1;
    std::memset(payload, 0, sizeof(payload));
    std::memcpy(payload, &v, sizeof(v));
  }
  int32_t GetInt() const {
    int32_t v;
    std::memcpy(&v, payload, sizeof(v));
    return v;
  }
};
static_assert(sizeof(VALUE) == 32, "the layout of a script value");

void BM_StdDict(benchmark::State &state) {
  const int n = int(state.range(0));
  const std::vector<std::string> keys = kvl_bench::MakeKeys(n);
  std::unordered_map<std::string, VALUE> map;
  VALUE v;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      v.SetInt(i);
      map[keys[size_t(i)]] = v;
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += map.find(keys[size_t(i)])->second.GetInt();
    for (int i = 0; i < n; ++i) map.erase(keys[size_t(i)]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
}

void BM_StdArray(benchmark::State &state) {
  const int n = int(state.range(0));
  std::vector<VALUE> array;
  VALUE v;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      v.SetInt(i);
      array.push_back(v);
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += array[size_t(i)].GetInt();
    array.clear();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}

}  // namespace

BENCHMARK(BM_StdDict)->KVL_BENCH_SIZES;
BENCHMARK(BM_StdArray)->KVL_BENCH_SIZES;
