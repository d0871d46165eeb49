// Wall time of 10,000 no-op loads run as a load command list: building the
// tasks, scheduling them on the calling thread and calling a loader that
// reads nothing. Independent loads all wait for START; chained loads each
// wait for the one before, so every task is released by its parent's
// finish. The floor is the same 10,000 loads called straight through the
// loader registry.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/tasks/res_load_runner.h"
#include "engine/resources/loading/tasks/res_load_task.h"

namespace {

constexpr int32_t kLoads = 10000;

class NOOP_LOADER : public resLOADER {
public:
  resREAD_RANGE GetReadRange(resSERVICE_SET *) override { return resREAD_RANGE{0, 0}; }
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *, resSERVICE_SET *) override {
    ++loads;
    return 0;
  }
  int64_t loads = 0;
};

NOOP_LOADER *Loader() {
  static NOOP_LOADER *loader = [] {
    NOOP_LOADER *l = new NOOP_LOADER;
    resLOADER_REGISTRY::Get().Register("bench_noop", l);
    return l;
  }();
  return loader;
}

resLOAD_CMD_LIST MakeList(bool chained) {
  resLOAD_CMD_LIST list;
  resLOAD_CMD start;
  start.opcode = resLOAD_START;
  list.Add(start);
  for (int32_t i = 0; i < kLoads; ++i) {
    resLOAD_CMD c;
    c.opcode = resLOAD_TAG;
    c.args.Add(resLOAD_CMD_ARG::Text(("bench\\file" + std::to_string(i) + ".bin").c_str()));
    c.args.Add(resLOAD_CMD_ARG::Text("bench_noop"));
    c.parents.Add(chained ? i : 0);
    list.Add(c);
  }
  return list;
}

void BM_RunnerNoOpLoads(benchmark::State &state) {
  NOOP_LOADER *loader = Loader();
  resLOAD_CMD_LIST list = MakeList(state.range(0) != 0);
  resLOADING_ENVIRONMENT environment;
  resLOAD_CALLBACKS callbacks;
  resSERVICE_SET services;
  int64_t before = loader->loads;
  for (auto _ : state) {
    int32_t finished = resRunLoadCmdList(&services, list, &environment, &callbacks);
    benchmark::DoNotOptimize(finished);
  }
  state.counters["loads"] = double(loader->loads - before) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kLoads);
  state.SetLabel(state.range(0) ? "chained" : "independent");
}
BENCHMARK(BM_RunnerNoOpLoads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectNoOpLoads(benchmark::State &state) {
  NOOP_LOADER *loader = Loader();
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  resRESOURCE header("bench_noop", 0);
  std::vector<std::string> tags;
  for (int32_t i = 0; i < kLoads; ++i) tags.push_back("bench\\file" + std::to_string(i) + ".bin");
  resSERVICE_SET services;
  int64_t before = loader->loads;
  for (auto _ : state)
    for (const std::string &tag : tags) benchmark::DoNotOptimize(registry.Load(header, nullptr, tag.c_str(), &services));
  state.counters["loads"] = double(loader->loads - before) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_DirectNoOpLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
