// The logger benchmark's peer: spdlog's synchronous file logger writing the
// same timestamped line with level and channel, from 1 and 8 threads, in a
// program that does not link the engine's operator new.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_Spdlog3Args)->Threads(1)->Threads(8)->UseRealTime();
