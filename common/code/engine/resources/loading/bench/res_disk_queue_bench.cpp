// Disk request queue throughput against a plain pread loop over the same
// file, both from the page cache: what the queue's thread hand-offs, sorting
// and completion waits cost per megabyte. The peer allocates nothing in its
// loop, so it runs in this program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/resources/loading/res_disk_queue.h"

namespace {

constexpr int64_t kFileBytes = 64 << 20;

const std::string &BenchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/qdm_res_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131);
    for (int64_t done = 0; done < kFileBytes; done += int64_t(block.size())) {
      if (write(fd, block.data(), block.size()) != ssize_t(block.size())) abort();
    }
    close(fd);
    atexit([] { unlink(BenchFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

std::vector<char> &Destination() {
  static std::vector<char> buffer = std::vector<char>(static_cast<size_t>(kFileBytes));
  return buffer;
}

void BM_DiskQueue(benchmark::State &state) {
  const int64_t requestBytes = state.range(0);
  const std::string &path = BenchFile();
  char *dest = Destination().data();
  resLOADING_DISK_QUEUE queue;
  queue.Start(true);
  std::vector<resDISK_REQUEST_HANDLE> handles(size_t(kFileBytes / requestBytes));
  for (auto _ : state) {
    for (size_t i = 0; i < handles.size(); ++i) {
      resDISK_REQUEST_DESC d;
      d.fileName = path.c_str();
      d.offset = int64_t(i) * requestBytes;
      d.size = requestBytes;
      d.buffer = dest + d.offset;
      handles[i] = queue.AddRequest(d);
    }
    for (resDISK_REQUEST_HANDLE &h : handles) {
      if (!h.Wait().HasValue()) state.SkipWithError("read failed");
      h.Release();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_PreadLoop(benchmark::State &state) {
  const int64_t requestBytes = state.range(0);
  char *dest = Destination().data();
  int fd = open(BenchFile().c_str(), O_RDONLY);
  for (auto _ : state) {
    for (int64_t offset = 0; offset < kFileBytes; offset += requestBytes) {
      int64_t done = 0;
      while (done < requestBytes) {
        ssize_t n = pread(fd, dest + offset + done, size_t(requestBytes - done), offset + done);
        if (n <= 0) break;
        done += n;
      }
    }
    benchmark::ClobberMemory();
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

}  // namespace

BENCHMARK(BM_DiskQueue)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadLoop)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
