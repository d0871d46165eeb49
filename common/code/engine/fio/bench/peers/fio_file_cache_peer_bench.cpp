// The peer of the file-cache lookup benchmark, in a program without the
// engine's allocator: a std::unordered_map from the lower-cased name to the
// file's bytes, each query lower-cased into a reused string and found.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "../fio_bench_blocks.h"

namespace {

std::string Lower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void BM_UnorderedMapRecordLookup(benchmark::State &state) {
  std::unordered_map<std::string, std::vector<char>> map;
  for (int i = 0; i < fiobench::kFiles; ++i)
    map.emplace(Lower(fiobench::FileName(i)), std::vector<char>(fiobench::kFileBytes, 'x'));
  const std::vector<std::string> queries = fiobench::Queries();
  std::string key;
  size_t next = 0;
  for (auto _ : state) {
    const std::string &q = queries[next];
    key.resize(q.size());
    for (size_t k = 0; k < q.size(); ++k) key[k] = char(std::tolower(static_cast<unsigned char>(q[k])));
    auto it = map.find(key);
    if (it == map.end()) state.SkipWithError("record missing");
    benchmark::DoNotOptimize(it->second.data());
    next = next + 1 == queries.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapRecordLookup);

}  // namespace
