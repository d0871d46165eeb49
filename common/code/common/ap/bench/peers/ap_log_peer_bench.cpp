// The logger benchmark's peer: spdlog's synchronous file logger writing the
// same timestamped line with level and channel, from 1 and 8 threads, in a
// program that does not link the engine's operator new.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string>

namespace {

std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

spdlog::logger &SpdLogger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::basic_logger_mt("bench", TempPath("qdm_bench_spdlog.txt"), true);
    l->set_pattern("%H:%M:%S.%e %l %n %v");
    return l;
  }();
  return *logger;
}

void BM_Spdlog3Args(benchmark::State &state) {
  spdlog::logger &logger = SpdLogger();
  int i = 0;
  for (auto _ : state) {
    logger.info("value {} of {} at {}", i, "name", 1.5);
    ++i;
  }
  if (state.thread_index() == 0) logger.flush();
  state.SetItemsProcessed(state.iterations());
}

// spdlog's asynchronous logger: the calling thread formats the message text
// and queues it; one worker thread writes the file. Peer of the engine's
// record writers (raw values into a per-thread block, formatted at delivery).
spdlog::logger &SpdAsyncLogger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    spdlog::init_thread_pool(8192, 1);
    auto l = spdlog::basic_logger_mt<spdlog::async_factory>("bench_async", TempPath("qdm_bench_spdlog_async.txt"), true);
    l->set_pattern("%H:%M:%S.%e %l %n %v");
    return l;
  }();
  return *logger;
}

void BM_SpdlogAsync5(benchmark::State &state) {
  spdlog::logger &logger = SpdAsyncLogger();
  int i = 0;
  for (auto _ : state) {
    logger.error("[{}]: {}({}): {}: {}", i, "engine/ap/errors/ap_assert.cpp", 120, "count > 0", "no entries");
    ++i;
  }
  if (state.thread_index() == 0) logger.flush();
  state.SetItemsProcessed(state.iterations());
}

void BM_SpdlogAsyncLD(benchmark::State &state) {
  spdlog::logger &logger = SpdAsyncLogger();
  int64_t i = 0;
  for (auto _ : state) {
    logger.info("{} bytes in {} s", i << 20, 0.25);
    ++i;
  }
  if (state.thread_index() == 0) logger.flush();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Spdlog3Args)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SpdlogAsync5)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SpdlogAsyncLD)->Threads(1)->Threads(8)->UseRealTime();
