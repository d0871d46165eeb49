// Member and class lookups by name hash against std::unordered_map.
//
// 1,000 classes of 50 members each, committed into a live script system.
// FindMemberByHash binary-searches a class's sorted {hash, index} table (and
// its parents'); FindClassByHash binary-searches the registry's class index,
// then the module's class table. The peer is one std::unordered_map<uint32_t,
// int> per class (and one for the classes), built before the timed loop;
// finds do not allocate, so the peer runs in this program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "kvl/runtime/kvl_runtime.h"

namespace {

constexpr int kClasses = 1000;
constexpr int kMembers = 50;
constexpr int kQueries = 4096;

struct WORLD {
  std::vector<kvlCLASS *> classes;
  std::vector<uint32_t> classHashes;
  std::vector<std::vector<uint32_t>> memberHashes;
  std::vector<std::unordered_map<uint32_t, int>> memberMaps;
  std::unordered_map<uint32_t, int> classMap;
  // Queries: {class, member} pairs drawn once, the same for both sides.
  std::vector<std::pair<int, int>> queries;

  WORLD() {
    kvlSystemInit(256);
    kvlSYSTEM *sys = kvlGetSystem();
    kvlTYPE_INFO intType;
    intType.InitInt();
    char name[64];
    kvlMODULE *module = sys->GetPendingModule("bench");
    memberHashes.resize(kClasses);
    memberMaps.resize(kClasses);
    for (int c = 0; c < kClasses; ++c) {
      std::snprintf(name, sizeof(name), "BenchClass%d", c);
      kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());
      cls->SetName(name);
      classHashes.push_back(kvlNameHash(name));
      classMap.emplace(classHashes.back(), c);
      for (int m = 0; m < kMembers; ++m) {
        std::snprintf(name, sizeof(name), "member_%d_%d", c, m);
        const int32_t index = cls->AddVar(name, intType);
        memberHashes[c].push_back(kvlNameHash(name));
        memberMaps[c].emplace(memberHashes[c].back(), index);
      }
      cls->Finalize();
      sys->AddPendingClass(cls, module);
      classes.push_back(cls);
      cls->Release();
    }
    sys->CommitLinked();
    std::mt19937 rng(12345);
    for (int q = 0; q < kQueries; ++q) queries.emplace_back(int(rng() % kClasses), int(rng() % kMembers));
  }
};

WORLD &World() {
  static WORLD *world = new WORLD;  // the system stays up for the whole run
  return *world;
}

void BM_FindMemberByHash(benchmark::State &state) {
  WORLD &w = World();
  size_t q = 0;
  for (auto _ : state) {
    const auto &[c, m] = w.queries[q++ & (kQueries - 1)];
    benchmark::DoNotOptimize(w.classes[c]->FindMemberByHash(w.memberHashes[c][m]));
  }
}
BENCHMARK(BM_FindMemberByHash);

void BM_FindMemberUnorderedMapPeer(benchmark::State &state) {
  WORLD &w = World();
  size_t q = 0;
  for (auto _ : state) {
    const auto &[c, m] = w.queries[q++ & (kQueries - 1)];
    benchmark::DoNotOptimize(w.memberMaps[c].find(w.memberHashes[c][m])->second);
  }
}
BENCHMARK(BM_FindMemberUnorderedMapPeer);

void BM_FindClassByHash(benchmark::State &state) {
  WORLD &w = World();
  kvlSYSTEM *sys = kvlGetSystem();
  size_t q = 0;
  for (auto _ : state) {
    const int c = w.queries[q++ & (kQueries - 1)].first;
    benchmark::DoNotOptimize(*sys->FindClassByHash(w.classHashes[c]));
  }
}
BENCHMARK(BM_FindClassByHash);

void BM_FindClassUnorderedMapPeer(benchmark::State &state) {
  WORLD &w = World();
  size_t q = 0;
  for (auto _ : state) {
    const int c = w.queries[q++ & (kQueries - 1)].first;
    benchmark::DoNotOptimize(w.classMap.find(w.classHashes[c])->second);
  }
}
BENCHMARK(BM_FindClassUnorderedMapPeer);

}  // namespace
