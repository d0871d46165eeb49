// The peer of the pak-read benchmark: libzip 1.7.3 on an archive of the same
// entries (deflated by libzip, no sync points), each read a zip_fopen_index,
// a zip_fseek to the offset and a 4 KiB zip_fread. libzip 1.7.3 cannot seek
// in a deflated entry: zip_fseek refuses and leaves the file in error, so the
// entry is opened again and the bytes before the offset are read and dropped,
// which is what a seek costs there.
#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdio>
#include <vector>

#include "../pak_bench_inputs.h"

namespace {

struct ARCHIVE {
  std::string path = pakbench::TempPath("qdm_pak_bench_peer.zip");
  std::vector<std::string> entries;  // libzip reads them on zip_close
  zip_t *zip = nullptr;

  ARCHIVE() {
    int error = 0;
    entries.reserve(pakbench::kEntries);
    zip_t *out = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < pakbench::kEntries; ++i) {
      entries.push_back(pakbench::Entry(i));
      zip_source_t *s = zip_source_buffer(out, entries.back().data(), entries.back().size(), 0);
      zip_int64_t at = zip_file_add(out, pakbench::EntryName(i).c_str(), s, 0);
      zip_set_file_compression(out, zip_uint64_t(at), ZIP_CM_DEFLATE, 9);
    }
    zip_close(out);
    zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  }
  ~ARCHIVE() {
    zip_discard(zip);
    std::remove(path.c_str());
  }
};

ARCHIVE &Archive() {
  static ARCHIVE archive;
  return archive;
}

void BM_LibzipRandomEntryRead(benchmark::State &state) {
  zip_t *z = Archive().zip;
  const std::vector<pakbench::READ> reads = pakbench::Reads();
  std::vector<char> buffer(pakbench::kReadBytes), skip(65536);
  size_t next = 0;
  for (auto _ : state) {
    const pakbench::READ &r = reads[next++ % reads.size()];
    zip_file_t *f = zip_fopen_index(z, zip_uint64_t(r.entry), 0);
    if (zip_fseek(f, zip_int64_t(r.offset), SEEK_SET) != 0) {
      // The refused seek leaves the file in error: open it again.
      zip_fclose(f);
      f = zip_fopen_index(z, zip_uint64_t(r.entry), 0);
      for (uint64_t left = r.offset; left > 0;) {
        zip_int64_t n = zip_fread(f, skip.data(), left < skip.size() ? left : skip.size());
        if (n <= 0) break;
        left -= uint64_t(n);
      }
    }
    if (zip_fread(f, buffer.data(), buffer.size()) != zip_int64_t(buffer.size())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer[0]);
    zip_fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * pakbench::kReadBytes);
}
BENCHMARK(BM_LibzipRandomEntryRead);

}  // namespace
