// The texture streamer's Tick over a full table of 8,000 entries, every
// texture reported each frame, in two states: over budget (the candidates are
// sorted and walked for evictions) and within budget (no sort). The peer is
// the plain way to do the same job: every frame, work out each texture's
// target, sort all 8,000 by importance and walk them against the budget.
// Loads fail at once in both, so the table stays in its steady state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/ds/ds_json.h"
#include "drv/source/streaming2/strm2_texture_streamer.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"

namespace {

constexpr int32_t kCount = strm2TEXTURE_STREAMER::kEntries;
constexpr int32_t kLevels = 9, kMinLevels = 4;

struct HOST : strm2HOST {
  int32_t GetAdapterKind() const override { return 4; }
  int32_t GetVideoMemoryMb() const override { return 0; }
  uint32_t GetCaps() const override { return strm2CAPS_MIP_STREAMING; }
  uint64_t GetSystemMemoryStatus() const override { return systemMemory; }
  int32_t GetTextureQuality() const override { return 0; }
  bool GetThresholdFlag() const override { return false; }
  int32_t GetCurrentFrame() const override { return frame; }
  uint64_t systemMemory = 0;
  int32_t frame = 1000;
};

struct TEXTURE : strm2TEXTURE {
  void AddRef() override {}
  void Release() override {}
  const char *GetName() const override { return "bench"; }
  int32_t GetWidth() const override { return 256; }
  int32_t GetHeight() const override { return 256; }
  int32_t GetStreamingKind() const override { return kind; }
  bool HasCommitFlag() const override { return false; }
  int32_t GetResidentLevels() const override { return resident; }
  int64_t GetResidentBytes() const override { return resident > kMinLevels ? fullSize >> (2 * (kLevels - resident)) : 0; }
  int32_t GetLastUsedFrame() const override { return lastUsed; }
  void LevelOp(int32_t) override {}
  void CompleteReload() override {}
  void FinishLoad(int32_t) override {}
  bool LoadLevels(int32_t) override { return false; }
  bool LoadLevelsSecond(int32_t) override { return false; }
  int32_t kind = 2, resident = kMinLevels, lastUsed = 0;
  int64_t fullSize = 0;
};

float Distance(int32_t i) { return static_cast<float>(i % 97) * 0.01f; }

struct TABLE {
  explicit TABLE(int32_t fullSize, uint64_t systemMemory) : textures(kCount) {
    resCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(true));
    host.systemMemory = systemMemory;
    streamer = new strm2TEXTURE_STREAMER(&host, &loader);
    for (int32_t i = 0; i < kCount; ++i) {
      TEXTURE &t = textures[size_t(i)];
      t.kind = i % 5;
      t.lastUsed = 1000 - i % 200;
      t.fullSize = fullSize;
      strm2TEXTURE_ENTRY *e = streamer->AllocEntry();
      e->SetFlags(strm2ENTRY_SECOND_LOAD);
      strm2STREAM_DESC d;
      d.fullSize = fullSize;
      d.levels = kLevels;
      d.minLevels = kMinLevels;
      e->Setup(d, &t);
      e->sortKey = i;
      // A quarter of the textures already hold their levels.
      if (i % 4 == 0) {
        t.resident = kLevels;
        e->SetFlags(strm2ENTRY_LEVELS_RESIDENT);
      }
    }
    for (int32_t k = 0; k < strm2TEXTURE_STREAMER::kBudgetDelay; ++k) streamer->Tick();
  }
  ~TABLE() {
    delete streamer;
    resCfgVars::Preload_usePaks.ResetToDefault();
  }
  void Report() {
    for (int32_t i = 0; i < kCount; ++i) streamer->Entry(i).ReportDistance(i % 8, Distance(i));
  }
  HOST host;
  strm2LOADER loader;
  std::vector<TEXTURE> textures;
  strm2TEXTURE_STREAMER *streamer = nullptr;
};

void BM_StreamerTickOverBudget(benchmark::State &state) {
  TABLE table(262144, 1ull << 30);  // 2 GiB wanted against 724 MiB
  for (auto _ : state) {
    table.Report();
    table.streamer->Tick();
    benchmark::DoNotOptimize(table.streamer->PendingTotal());
  }
  state.counters["candidates"] = table.streamer->Candidates().Length();
}
BENCHMARK(BM_StreamerTickOverBudget)->Unit(benchmark::kMicrosecond);

void BM_StreamerTickWithinBudget(benchmark::State &state) {
  TABLE table(16384, 1ull << 34);  // 128 MiB wanted against 1,280 MiB
  for (auto _ : state) {
    table.Report();
    table.streamer->Tick();
    benchmark::DoNotOptimize(table.streamer->PendingTotal());
  }
}
BENCHMARK(BM_StreamerTickWithinBudget)->Unit(benchmark::kMicrosecond);

// The peer: a budget pass that sorts everything every frame.
struct NAIVE_ENTRY {
  float nearest[8];
  int32_t reports[8];
  float scale;
  int32_t fullSize, wanted, resident, importance, lastUsed, target;
};

void NaiveReport(std::vector<NAIVE_ENTRY> &all) {
  for (int32_t i = 0; i < kCount; ++i) {
    NAIVE_ENTRY &e = all[size_t(i)];
    int32_t slot = i % 8;
    e.nearest[slot] = std::min(e.nearest[slot], Distance(i));
    ++e.reports[slot];
  }
}

int64_t NaiveTick(std::vector<NAIVE_ENTRY> &all, std::vector<int32_t> &order, int64_t budget, int32_t frame) {
  for (NAIVE_ENTRY &e : all) {
    float nearest = 10000.f;
    int32_t reports = 0;
    for (int32_t s = 0; s < 8; ++s) {
      nearest = std::min(nearest, e.nearest[s]);
      reports += e.reports[s];
      e.nearest[s] = 10000.f;
      e.reports[s] = 0;
    }
    double area = double(nearest) * e.scale;
    int32_t drop = area > 0 ? std::clamp(int32_t(std::log(area) * 1.442695 - 1), 0, kLevels) : 0;
    e.target = reports ? std::max(kMinLevels, kLevels - drop) : kMinLevels;
    e.wanted = e.target > kMinLevels ? e.fullSize >> (2 * (kLevels - e.target)) : 0;
  }
  // Each frame starts from table order, as the streamer's candidate list does.
  for (int32_t i = 0; i < kCount; ++i) order[size_t(i)] = i;
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const NAIVE_ENTRY &x = all[size_t(a)], &y = all[size_t(b)];
    if (x.lastUsed != y.lastUsed) return frame - x.lastUsed < frame - y.lastUsed;
    if (x.importance != y.importance) return x.importance > y.importance;
    return a < b;
  });
  int64_t sum = 0;
  int32_t loads = 0;
  for (int32_t i : order) {
    NAIVE_ENTRY &e = all[size_t(i)];
    int64_t size = e.resident ? e.resident : e.wanted;
    if (sum + size >= budget) e.resident = 0;  // evict
    else if (!e.resident && e.wanted && loads < 3) ++loads;
    sum += size;
  }
  return sum;
}

void BM_NaiveSortEverythingTick(benchmark::State &state) {
  std::vector<NAIVE_ENTRY> all(kCount);
  std::vector<int32_t> order(kCount);
  for (int32_t i = 0; i < kCount; ++i) {
    NAIVE_ENTRY &e = all[size_t(i)];
    for (int32_t s = 0; s < 8; ++s) e.nearest[s] = 10000.f, e.reports[s] = 0;
    e.scale = 65536.f;
    e.fullSize = 262144;
    e.resident = i % 4 == 0 ? 262144 : 0;
    static const int32_t kByKind[5] = {0, 63, 127, 235, 255};
    e.importance = kByKind[i % 5];
    e.lastUsed = 1000 - i % 200;
    order[size_t(i)] = i;
  }
  const int64_t budget = (1ll << 30) - 314572800;
  for (auto _ : state) {
    NaiveReport(all);
    benchmark::DoNotOptimize(NaiveTick(all, order, budget, 1000));
  }
}
BENCHMARK(BM_NaiveSortEverythingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
