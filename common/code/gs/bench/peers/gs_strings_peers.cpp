// Peer of the string-table lookup: std::unordered_map<std::string, int> on
// keys folded to lower case, each query folded before the find. A program of
// its own so the map runs on glibc malloc, not the engine's operator new.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "../gs_bench_inputs.h"

namespace {

std::string Fold(const std::string &s) {
  std::string out = s;
  for (char &c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

void BM_StdUnorderedMapFoldedFind(benchmark::State &state) {
  std::unordered_map<std::string, int> map;
  int id = 2;
  for (const std::string &s : gsBench::Ids()) map.emplace(Fold(s), id++);
  const auto &queries = gsBench::Queries();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &q : queries) {
      auto it = map.find(Fold(q));
      sum += it == map.end() ? 0 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(queries.size()));
}
BENCHMARK(BM_StdUnorderedMapFoldedFind);

}  // namespace
