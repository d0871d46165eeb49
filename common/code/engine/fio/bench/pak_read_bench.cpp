// Random-access reads of pak entries: a fresh entry stream per read, a seek
// into the entry and 4 KiB read, on a pak written with a sync point every
// 64 KiB, so each read inflates one block. The peer (bench/peers) makes the
// same reads through libzip on an archive of the same entries.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/pak/fio_zip_writer.h"
#include "pak_bench_inputs.h"

namespace {

struct PAK {
  std::string path = pakbench::TempPath("qdm_pak_bench.pak");
  fioZIP_PAK *pak = nullptr;

  PAK() {
    fioZIP_WRITER writer;
    writer.Create(new apFILE_STREAM(path.c_str(), apSTREAM_WRITE));
    for (int i = 0; i < pakbench::kEntries; ++i) {
      const std::string bytes = pakbench::Entry(i);
      apMEM_STREAM *in = new apMEM_STREAM();
      in->Create(int32_t(bytes.size()), apSTREAM_WRITE | apSTREAM_READ);
      in->Write(bytes.data(), int32_t(bytes.size()));
      dsARRAY<uint64_t> points;
      for (uint32_t p = pakbench::kSyncEvery; p < pakbench::kEntryBytes; p += pakbench::kSyncEvery) points.Add(p);
      writer.AddStream(pakbench::EntryName(i).c_str(), in, true, nullptr, &points);
      in->Release();
    }
    if (!writer.Close()) std::fprintf(stderr, "pak not written: %s\n", writer.GetErrorText().CStr());
    pak = new fioZIP_PAK();
    pak->OpenFile(path.c_str(), 0);
  }
  ~PAK() {
    pak->Release();
    std::remove(path.c_str());
  }
};

PAK &Pak() {
  static PAK pak;
  return pak;
}

void BM_PakRandomEntryRead(benchmark::State &state) {
  fioZIP_PAK *pak = Pak().pak;
  const std::vector<pakbench::READ> reads = pakbench::Reads();
  std::vector<int64_t> index;
  for (int i = 0; i < pakbench::kEntries; ++i) index.push_back(pak->FindFile(pakbench::EntryName(i).c_str()));
  char buffer[pakbench::kReadBytes];
  size_t next = 0;
  for (auto _ : state) {
    const pakbench::READ &r = reads[next++ % reads.size()];
    apSTREAM *s = pak->OpenEntry(index[size_t(r.entry)], 0);
    s->SeekTo(r.offset);
    s->Read(buffer, sizeof(buffer));
    benchmark::DoNotOptimize(buffer[0]);
    if (s->HasError()) state.SkipWithError("read failed");
    s->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * pakbench::kReadBytes);
}
BENCHMARK(BM_PakRandomEntryRead);

}  // namespace
