// The column-format array serializer writing and reading arrays of records
// to and from memory: plain key pairs and named transforms (see
// res_array_bench_records.h). The peers, a plain fwrite of the same structs
// and protobuf-lite messages of the same records, run in
// res_desc_bench_peers.
#include <benchmark/benchmark.h>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/serialize/res_value_records.h"
#include "res_array_bench_records.h"

namespace {

const dsARRAY<resKEY_PAIR> &Pairs() {
  static const dsARRAY<resKEY_PAIR> a = [] {
    dsARRAY<resKEY_PAIR> out;
    for (int i = 0; i < resbench::kPairs; ++i) out.Add(resKEY_PAIR{resbench::PairFirst(i), resbench::PairSecond(i)});
    return out;
  }();
  return a;
}

const dsARRAY<resNAMED_MATRIX_LIST> &Transforms() {
  static const dsARRAY<resNAMED_MATRIX_LIST> a = [] {
    dsARRAY<resNAMED_MATRIX_LIST> out;
    out.Resize(resbench::kTransforms, resNAMED_MATRIX_LIST());
    for (int i = 0; i < resbench::kTransforms; ++i) {
      out[i].name = resbench::TransformName(i).c_str();
      for (int c = 0; c < 16; ++c) out[i].matrix.m[c / 4][c % 4] = resbench::TransformCell(i, c);
      for (int k = 0; k < resbench::kValues; ++k) out[i].values.Add(resbench::TransformValue(i, k));
    }
    return out;
  }();
  return a;
}

template <class T>
void Write(benchmark::State &state, const dsARRAY<T> &a, int64_t payload) {
  apMEM_STREAM s;
  s.Create(1 << 20, apSTREAM_WRITE);
  for (auto _ : state) {
    s.SeekTo(0);
    dsWriteValueScoped(dsSerializerOnce<T>(), &a, s);
    benchmark::DoNotOptimize(s.GetBuffer());
  }
  if (s.HasError()) state.SkipWithError("write failed");
  state.SetBytesProcessed(state.iterations() * payload);
  state.counters["wire_bytes"] = double(s.GetSize());
}

template <class T>
void Read(benchmark::State &state, const dsARRAY<T> &a, int64_t payload) {
  apMEM_STREAM out;
  out.Create(1 << 20, apSTREAM_WRITE);
  dsWriteValueScoped(dsSerializerOnce<T>(), &a, out);
  const int32_t bytes = int32_t(out.GetSize());
  dsARRAY<T> back;
  for (auto _ : state) {
    apMEM_STREAM in(out.GetBuffer(), bytes, apSTREAM_READ);
    dsReadValueScoped(dsSerializerOnce<T>(), &back, in);
    if (in.HasError() || back.Length() != a.Length()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.Begin());
  }
  state.SetBytesProcessed(state.iterations() * payload);
}

void BM_ColumnWritePairs(benchmark::State &state) { Write(state, Pairs(), resbench::PairBytes()); }
void BM_ColumnReadPairs(benchmark::State &state) { Read(state, Pairs(), resbench::PairBytes()); }
void BM_ColumnWriteTransforms(benchmark::State &state) { Write(state, Transforms(), resbench::TransformBytes()); }
void BM_ColumnReadTransforms(benchmark::State &state) { Read(state, Transforms(), resbench::TransformBytes()); }
BENCHMARK(BM_ColumnWritePairs);
BENCHMARK(BM_ColumnReadPairs);
BENCHMARK(BM_ColumnWriteTransforms);
BENCHMARK(BM_ColumnReadTransforms);

}  // namespace
