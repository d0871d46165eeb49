// Logging one message with three arguments (int, text, double) to a text
// file, from 1 and 8 threads, through our logger: a timestamped line with
// level and channel. The peer, spdlog's synchronous file logger, runs in the
// peer program (peers/), on the C run time's allocator rather than ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_text_handler.h"

namespace {

std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

void StartOurLogger() {
  static bool started = [] {
    std::string error;
    apLOG_OUTPUT_HANDLER *h = apLogCreateFileHandler("file", TempPath("qdm_bench_ap_log.txt").c_str(), nullptr, error);
    if (!h) return false;
    apGetLogger().AddHandler("file", h, nullptr);
    auto *l = new apLOG_LOGGER;
    l->enable = true;
    l->name = "bench";
    l->level = apLOG_LEVEL_MESSAGE;
    l->categories = {"bench"};
    l->handlers = {h};
    apGetLogger().AddLogger(l);
    return apLogInit(apLOG_SETTINGS());
  }();
  (void)started;
}

void BM_ApLog3Args(benchmark::State &state) {
  if (state.thread_index() == 0) StartOurLogger();
  int i = 0;
  for (auto _ : state) {
    apLOG(apLOG_LEVEL_MESSAGE, "bench", "value %d of %s at %f", i, "name", 1.5);
    ++i;
  }
  if (state.thread_index() == 0) apLogUpdateIfReady();
  state.SetItemsProcessed(state.iterations());
}

// The fixed-shape record writers: the assertion record (int, text, int,
// text, text) and a 64-bit integer with a double, stored raw in the thread's
// block; formatting and the file write happen at delivery.
void BM_ApLogWrite5(benchmark::State &state) {
  if (state.thread_index() == 0) StartOurLogger();
  static int32_t id = [] {
    int32_t r = -1;
    apRegisterLogCall5(r, apLOG_LEVEL_ERROR, "bench", "", "[%u]: %s(%d): %s: %s");
    return r;
  }();
  int32_t i = 0;
  for (auto _ : state) {
    apGetLogger().Write5(id, i, "engine/ap/errors/ap_assert.cpp", 120, "count > 0", "no entries");
    ++i;
  }
  if (state.thread_index() == 0) apLogUpdateIfReady();
  state.SetItemsProcessed(state.iterations());
}

void BM_ApLogWriteLD(benchmark::State &state) {
  if (state.thread_index() == 0) StartOurLogger();
  static int32_t id = [] {
    int32_t r = -1;
    apRegisterLogCallLD(r, apLOG_LEVEL_MESSAGE, "bench", "", "%Iu bytes in %f s");
    return r;
  }();
  int64_t i = 0;
  for (auto _ : state) {
    apGetLogger().WriteLD(id, i << 20, 0.25);
    ++i;
  }
  if (state.thread_index() == 0) apLogUpdateIfReady();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ApLog3Args)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ApLogWrite5)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ApLogWriteLD)->Threads(1)->Threads(8)->UseRealTime();
