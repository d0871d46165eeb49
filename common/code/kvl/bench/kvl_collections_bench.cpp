// Script dictionaries and arrays against the standard containers.
//
// Dict: N distinct keys inserted (Set), each read back (Get), each removed,
// through the kvlDICT record operations the interpreter's instructions call,
// with the iteration guard tested before every change as those instructions
// do. Array: N ints pushed (guard, then append) and each read back through
// the range-checked Get. The peers (std::unordered_map<std::string, value>,
// std::vector<value>) allocate, so they run in kvl_bench_peers
// (bench/peers), off the engine's operator new, on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvl/runtime/kvl_runtime.h"
#include "kvl_bench_inputs.h"

namespace {

struct SYSTEM {
  SYSTEM() { kvlSystemInit(256); }
};
void EnsureSystem() { static SYSTEM once; }

void BM_KvlDict(benchmark::State &state) {
  EnsureSystem();
  const int n = int(state.range(0));
  const std::vector<std::string> raw = kvl_bench::MakeKeys(n);
  std::vector<dsSTRING> keys;
  for (const std::string &k : raw) keys.emplace_back(k.c_str());
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlOBJ_REF ref = kvlDictCreateOfType(intType);
  kvlDICT *dict = kvlDictFromRef(ref);
  kvlVAL v, out;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (dict->CheckNotIterating()) state.SkipWithError("guard");
      v.SetInt(i);
      dict->Set(keys[size_t(i)], v);
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      dict->Get(keys[size_t(i)], out);
      sum += out.GetInt();
    }
    for (int i = 0; i < n; ++i) {
      if (dict->CheckNotIterating()) state.SkipWithError("guard");
      dict->Remove(keys[size_t(i)]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 3);
}

void BM_KvlArray(benchmark::State &state) {
  EnsureSystem();
  const int n = int(state.range(0));
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlOBJ_REF ref = kvlArrayCreateOfType(intType);
  kvlARRAY *array = kvlArrayFromRef(ref);
  kvlVAL v, out;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (array->CheckNotIterating()) state.SkipWithError("guard");
      v.SetInt(i);
      array->Append(v);
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      array->Get(i, out);
      sum += out.GetInt();
    }
    array->Clear();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}

}  // namespace

BENCHMARK(BM_KvlDict)->KVL_BENCH_SIZES;
BENCHMARK(BM_KvlArray)->KVL_BENCH_SIZES;
