// The string table's lookup by name: bisection of the sorted index with the
// letter case folded in the comparison. Its peer (gs_bench_peers) is a
// std::unordered_map on folded keys.
#include <benchmark/benchmark.h>

#include "gs/strings/gs_strings.h"
#include "gs_bench_inputs.h"

namespace {

void BM_StringsFindId(benchmark::State &state) {
  gsSTRINGS table;
  for (const std::string &id : gsBench::Ids()) table.Add(id.c_str(), u"text");
  const auto &queries = gsBench::Queries();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string &q : queries) sum += table.FindId(q.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(queries.size()));
}
BENCHMARK(BM_StringsFindId);

}  // namespace
