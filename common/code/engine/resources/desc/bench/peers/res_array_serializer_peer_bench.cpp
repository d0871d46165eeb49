// The peers of the array-serializer benchmark, in a program without the
// engine's allocator: a plain fwrite / fread of the same records as flat
// structs (through fmemopen, so both sides stay in memory; the name in a
// fixed 16-byte field), and protobuf-lite messages of the same records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../res_array_bench_records.h"
#include "res_array_bench.pb.h"

namespace {

struct PAIR {
  uint64_t first, second;
};
struct TRANSFORM {
  char name[16];
  float matrix[16];
  uint32_t values[resbench::kValues];
};

const std::vector<PAIR> &Pairs() {
  static const std::vector<PAIR> v = [] {
    std::vector<PAIR> out;
    for (int i = 0; i < resbench::kPairs; ++i) out.push_back(PAIR{resbench::PairFirst(i), resbench::PairSecond(i)});
    return out;
  }();
  return v;
}

const std::vector<TRANSFORM> &Transforms() {
  static const std::vector<TRANSFORM> v = [] {
    std::vector<TRANSFORM> out(resbench::kTransforms);
    for (int i = 0; i < resbench::kTransforms; ++i) {
      std::memset(out[i].name, 0, sizeof out[i].name);
      std::string n = resbench::TransformName(i);
      std::memcpy(out[i].name, n.data(), n.size());
      for (int c = 0; c < 16; ++c) out[i].matrix[c] = resbench::TransformCell(i, c);
      for (int k = 0; k < resbench::kValues; ++k) out[i].values[k] = resbench::TransformValue(i, k);
    }
    return out;
  }();
  return v;
}

// ---------------------------------------------------------------------------
// fwrite / fread
// ---------------------------------------------------------------------------

template <class T>
void Fwrite(benchmark::State &state, const std::vector<T> &v, int64_t payload) {
  std::vector<char> buffer(v.size() * sizeof(T) + 64);
  FILE *f = fmemopen(buffer.data(), buffer.size(), "w");
  for (auto _ : state) {
    std::rewind(f);
    uint32_t n = uint32_t(v.size());
    std::fwrite(&n, 4, 1, f);
    std::fwrite(v.data(), sizeof(T), v.size(), f);
    std::fflush(f);
    benchmark::DoNotOptimize(buffer.data());
  }
  std::fclose(f);
  state.SetBytesProcessed(state.iterations() * payload);
}

template <class T>
void Fread(benchmark::State &state, const std::vector<T> &v, int64_t payload) {
  std::vector<char> buffer(v.size() * sizeof(T) + 4);
  uint32_t n = uint32_t(v.size());
  std::memcpy(buffer.data(), &n, 4);
  std::memcpy(buffer.data() + 4, v.data(), v.size() * sizeof(T));
  FILE *f = fmemopen(buffer.data(), buffer.size(), "r");
  std::vector<T> back;
  for (auto _ : state) {
    std::rewind(f);
    uint32_t count = 0;
    if (std::fread(&count, 4, 1, f) != 1) state.SkipWithError("read failed");
    back.resize(count);
    if (std::fread(back.data(), sizeof(T), count, f) != count) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.data());
  }
  std::fclose(f);
  state.SetBytesProcessed(state.iterations() * payload);
}

void BM_FwritePairs(benchmark::State &state) { Fwrite(state, Pairs(), resbench::PairBytes()); }
void BM_FreadPairs(benchmark::State &state) { Fread(state, Pairs(), resbench::PairBytes()); }
void BM_FwriteTransforms(benchmark::State &state) { Fwrite(state, Transforms(), resbench::TransformBytes()); }
void BM_FreadTransforms(benchmark::State &state) { Fread(state, Transforms(), resbench::TransformBytes()); }
BENCHMARK(BM_FwritePairs);
BENCHMARK(BM_FreadPairs);
BENCHMARK(BM_FwriteTransforms);
BENCHMARK(BM_FreadTransforms);

// ---------------------------------------------------------------------------
// protobuf-lite: the message is filled from the records on every write and
// the records are filled from the parsed message on every read, as a loader
// on either side would.
// ---------------------------------------------------------------------------

void BM_ProtobufWritePairs(benchmark::State &state) {
  std::string out;
  for (auto _ : state) {
    resbench::KeyPairs m;
    for (const PAIR &p : Pairs()) {
      resbench::KeyPair *k = m.add_items();
      k->set_first(p.first);
      k->set_second(p.second);
    }
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * resbench::PairBytes());
  state.counters["wire_bytes"] = double(out.size());
}

void BM_ProtobufReadPairs(benchmark::State &state) {
  resbench::KeyPairs m;
  for (const PAIR &p : Pairs()) {
    resbench::KeyPair *k = m.add_items();
    k->set_first(p.first);
    k->set_second(p.second);
  }
  const std::string wire = m.SerializeAsString();
  std::vector<PAIR> back;
  for (auto _ : state) {
    resbench::KeyPairs in;
    if (!in.ParseFromString(wire)) state.SkipWithError("parse failed");
    back.resize(size_t(in.items_size()));
    for (int i = 0; i < in.items_size(); ++i) back[size_t(i)] = PAIR{in.items(i).first(), in.items(i).second()};
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * resbench::PairBytes());
}

void FillTransforms(resbench::Transforms &m) {
  for (const TRANSFORM &t : Transforms()) {
    resbench::Transform *x = m.add_items();
    x->set_name(t.name);
    for (float c : t.matrix) x->add_matrix(c);
    for (uint32_t v : t.values) x->add_values(v);
  }
}

void BM_ProtobufWriteTransforms(benchmark::State &state) {
  std::string out;
  for (auto _ : state) {
    resbench::Transforms m;
    FillTransforms(m);
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * resbench::TransformBytes());
  state.counters["wire_bytes"] = double(out.size());
}

void BM_ProtobufReadTransforms(benchmark::State &state) {
  resbench::Transforms m;
  FillTransforms(m);
  const std::string wire = m.SerializeAsString();
  std::vector<TRANSFORM> back;
  for (auto _ : state) {
    resbench::Transforms in;
    if (!in.ParseFromString(wire)) state.SkipWithError("parse failed");
    back.resize(size_t(in.items_size()));
    for (int i = 0; i < in.items_size(); ++i) {
      const resbench::Transform &x = in.items(i);
      TRANSFORM &t = back[size_t(i)];
      std::memset(t.name, 0, sizeof t.name);
      std::memcpy(t.name, x.name().data(), std::min(x.name().size(), sizeof t.name - 1));
      for (int c = 0; c < 16 && c < x.matrix_size(); ++c) t.matrix[c] = x.matrix(c);
      for (int k = 0; k < resbench::kValues && k < x.values_size(); ++k) t.values[k] = x.values(k);
    }
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * resbench::TransformBytes());
}

BENCHMARK(BM_ProtobufWritePairs);
BENCHMARK(BM_ProtobufReadPairs);
BENCHMARK(BM_ProtobufWriteTransforms);
BENCHMARK(BM_ProtobufReadTransforms);

}  // namespace
