// File-cache lookups: 10,000 whole-file records of 64 bytes, looked up by
// name in a scrambled order with the case changed (fioFILE_CACHE::
// GetRecordData, case-insensitive, under the cache's lock). The peer
// (bench/peers) answers the same queries from a std::unordered_map keyed by
// the lower-cased name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/cache/fio_file_cache.h"
#include "fio_bench_blocks.h"

namespace {

fioFILE_CACHE &Cache() {
  static fioFILE_CACHE *cache = [] {
    fioFILE_CACHE *c = new fioFILE_CACHE();
    std::string bytes(fiobench::kFileBytes, 'x');
    for (int i = 0; i < fiobench::kFiles; ++i) {
      apMEM_STREAM s(bytes.data(), int32_t(bytes.size()), apSTREAM_READ);
      c->AddRecord(fiobench::FileName(i).c_str(), &s, 0);
    }
    return c;
  }();
  return *cache;
}

void BM_FileCacheRecordLookup(benchmark::State &state) {
  fioFILE_CACHE &cache = Cache();
  const std::vector<std::string> queries = fiobench::Queries();
  size_t next = 0;
  for (auto _ : state) {
    void *data = nullptr;
    int32_t size = 0;
    if (!cache.GetRecordData(queries[next].c_str(), &data, &size, false)) state.SkipWithError("record missing");
    benchmark::DoNotOptimize(data);
    next = next + 1 == queries.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileCacheRecordLookup);

}  // namespace
