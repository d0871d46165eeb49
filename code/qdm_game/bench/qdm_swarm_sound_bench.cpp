// Swarm-sound clustering at 1,000 and 10,000 emitters: the manager's first
// update (every emitter new: assign, centres, split, merge, voicing) against
// the same greedy clustering found through a uniform grid of cells one
// cluster radius wide, where each leader looks only at its 27 neighbouring
// cells instead of every other emitter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/ds/ds_array.h"
#include "common/ds/ds_sort.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound.h"

namespace {

constexpr float kRadius = 5.0f;

class ACTOR : public qdmSWARM_ACTOR {
public:
  explicit ACTOR(m3dV p) : p(p) {}
  m3dV GetRootPosition() const override { return p; }
  m3dV p;
};

class SOURCE : public qdmSWARM_SOUND_SOURCE {
public:
  qdmSWARM_SOUND_RT *MakeSoundInstance() override {
    made.push_back(std::make_unique<qdmSWARM_SOUND_RT>());
    return made.back().get();
  }
  void ReleaseSoundInstance(qdmSWARM_SOUND_RT *) override {}
  std::vector<std::unique_ptr<qdmSWARM_SOUND_RT>> made;
};

// The same density at every size: about one emitter per 40 square units on
// a flat area, a swarm spread over the ground.
std::vector<m3dV> Positions(int n) {
  std::vector<m3dV> out;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  float side = std::sqrt(float(n) * 40.0f);
  for (int i = 0; i < n; ++i) out.push_back(m3dV{next() * side, next() * 2.0f, next() * side});
  return out;
}

void BM_SwarmManagerFirstUpdate(benchmark::State &state) {
  const int n = int(state.range(0));
  std::vector<m3dV> positions = Positions(n);
  std::vector<std::unique_ptr<ACTOR>> actors;
  for (const m3dV &p : positions) actors.push_back(std::make_unique<ACTOR>(p));
  int64_t clusters = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SOURCE source;
    auto manager = std::make_unique<qdmSWARM_SOUND_MANAGER>();
    manager->soundSource = &source;
    manager->SetClusterRadius(kRadius);
    manager->maxSounds = 8;
    manager->maxMembersForMerging = 64;
    for (auto &a : actors) manager->AddEmitter(a.get());
    state.ResumeTiming();
    manager->Update(0.016f, m3dV{0, 0, 0}, nullptr);
    clusters = manager->GetClusters().Length();
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["clusters"] = double(clusters);
}
BENCHMARK(BM_SwarmManagerFirstUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Grid bucketing: emitters sorted by cell; leaders in index order take the
// unassigned emitters within the radius from the 27 cells around them, the
// same clusters the manager's pass makes. Then the centres.
struct CELL_ITEM {
  uint64_t key;
  int32_t index;
};

uint64_t CellKey(int32_t x, int32_t y, int32_t z) {
  return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) |
         uint64_t(uint32_t(z) & 0x1FFFFF);
}

int32_t GridCluster(const std::vector<m3dV> &positions, dsARRAY<int32_t> &clusterOf, dsARRAY<m3dV> &centres) {
  const int32_t n = int32_t(positions.size());
  const float inv = 1.0f / kRadius, r2 = kRadius * kRadius;
  dsARRAY<CELL_ITEM> items;
  items.Resize(n);
  dsARRAY<int32_t> cx, cy, cz;
  cx.Resize(n);
  cy.Resize(n);
  cz.Resize(n);
  for (int32_t i = 0; i < n; ++i) {
    cx[i] = int32_t(std::floor(positions[size_t(i)].x * inv));
    cy[i] = int32_t(std::floor(positions[size_t(i)].y * inv));
    cz[i] = int32_t(std::floor(positions[size_t(i)].z * inv));
    items[i] = CELL_ITEM{CellKey(cx[i], cy[i], cz[i]), i};
  }
  dsSort(items.begin(), items.end(), [](const CELL_ITEM &a, const CELL_ITEM &b) {
    return a.key < b.key || (a.key == b.key && a.index < b.index);
  });
  clusterOf.Resize(n);
  for (int32_t i = 0; i < n; ++i) clusterOf[i] = -1;
  centres.Clear();
  dsARRAY<int32_t> counts;
  for (int32_t i = 0; i < n; ++i) {
    if (clusterOf[i] >= 0) continue;
    const int32_t c = centres.Length();
    clusterOf[i] = c;
    m3dV sum = positions[size_t(i)];
    int32_t count = 1;
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dz = -1; dz <= 1; ++dz) {
          uint64_t key = CellKey(cx[i] + dx, cy[i] + dy, cz[i] + dz);
          int32_t lo = 0, hi = n;
          while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (items[mid].key < key) lo = mid + 1;
            else hi = mid;
          }
          for (int32_t k = lo; k < n && items[k].key == key; ++k) {
            int32_t j = items[k].index;
            if (clusterOf[j] >= 0) continue;
            const m3dV &a = positions[size_t(i)], &b = positions[size_t(j)];
            float ddx = a.x - b.x, ddy = a.y - b.y, ddz = a.z - b.z;
            if (ddx * ddx + ddy * ddy + ddz * ddz >= r2) continue;
            clusterOf[j] = c;
            sum.x += b.x;
            sum.y += b.y;
            sum.z += b.z;
            ++count;
          }
        }
    centres.Add(m3dV{sum.x / float(count), sum.y / float(count), sum.z / float(count)});
    counts.Add(count);
  }
  return centres.Length();
}

void BM_SwarmGridBucketing(benchmark::State &state) {
  const int n = int(state.range(0));
  std::vector<m3dV> positions = Positions(n);
  dsARRAY<int32_t> clusterOf;
  dsARRAY<m3dV> centres;
  int32_t clusters = 0;
  for (auto _ : state) {
    clusters = GridCluster(positions, clusterOf, centres);
    benchmark::DoNotOptimize(centres.Begin());
  }
  state.counters["clusters"] = double(clusters);
}
BENCHMARK(BM_SwarmGridBucketing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
