// apFILE_STREAM buffered reads and writes against stdio (fread / fwrite with
// the C library's default buffer), in small typed pieces and 64-byte records.
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream_typed.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFileBytes = 8 << 20;

std::string BenchPath(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qdm_stream_bench_" + std::to_string(::getpid()) + "_" + name;
}

void WriteReference(const std::string &path) {
  std::vector<char> data(static_cast<size_t>(kFileBytes), 'x');
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

void BM_StreamWrite(benchmark::State &state) {
  const int32_t piece = static_cast<int32_t>(state.range(0));
  std::string path = BenchPath("w_ours");
  std::vector<char> chunk(static_cast<size_t>(piece), 'a');
  for (auto _ : state) {
    apFILE_STREAM s(path.c_str(), apSTREAM_WRITE);
    for (int64_t done = 0; done < kFileBytes; done += piece) s.Write(chunk.data(), piece, piece == 4 ? 4 : 1);
    s.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::remove(path.c_str());
}

void BM_StdioWrite(benchmark::State &state) {
  const int32_t piece = static_cast<int32_t>(state.range(0));
  std::string path = BenchPath("w_stdio");
  std::vector<char> chunk(static_cast<size_t>(piece), 'a');
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "wb");
    for (int64_t done = 0; done < kFileBytes; done += piece) std::fwrite(chunk.data(), 1, static_cast<size_t>(piece), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::remove(path.c_str());
}

void BM_StreamRead(benchmark::State &state) {
  const int32_t piece = static_cast<int32_t>(state.range(0));
  std::string path = BenchPath("r_ours");
  WriteReference(path);
  std::vector<char> chunk(static_cast<size_t>(piece));
  for (auto _ : state) {
    apFILE_STREAM s(path.c_str(), apSTREAM_READ);
    for (int64_t done = 0; done < kFileBytes; done += piece) s.Read(chunk.data(), piece, 1);
    benchmark::DoNotOptimize(chunk.data());
    s.Close();
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::remove(path.c_str());
}

void BM_StdioRead(benchmark::State &state) {
  const int32_t piece = static_cast<int32_t>(state.range(0));
  std::string path = BenchPath("r_stdio");
  WriteReference(path);
  std::vector<char> chunk(static_cast<size_t>(piece));
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "rb");
    for (int64_t done = 0; done < kFileBytes; done += piece) benchmark::DoNotOptimize(std::fread(chunk.data(), 1, static_cast<size_t>(piece), f));
    benchmark::DoNotOptimize(chunk.data());
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_StreamWrite)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioWrite)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
