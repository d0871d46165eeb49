// The peer of the file-name search benchmarks, in a program without the
// engine's allocator: a std::unordered_map from lower-case name to path,
// each answer checked on disk with stat, and a rescan that walks the tree
// with std::filesystem and refills the map.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "../fnm_bench_tree.h"

namespace {

using MAP = std::unordered_map<std::string, std::string>;

void Fill(MAP &map) {
  map.clear();
  for (const auto &entry : std::filesystem::recursive_directory_iterator(fnmbench::Tree().root)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    for (char &c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    map.emplace(std::move(name), entry.path().string());
  }
}

MAP &Map() {
  static MAP map;
  if (map.empty()) Fill(map);
  return map;
}

void BM_PeerMapFindAndStat(benchmark::State &state) {
  MAP &map = Map();
  const auto &names = fnmbench::Tree().names;
  size_t i = 0;
  std::string key;
  for (auto _ : state) {
    key = names[i];  // the question's case is folded as the search folds it
    for (char &c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto it = map.find(key);
    struct stat st;
    bool found = it != map.end() && stat(it->second.c_str(), &st) == 0;
    benchmark::DoNotOptimize(found);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PeerMapFindAndStat);

void BM_PeerMapFindOnly(benchmark::State &state) {
  MAP &map = Map();
  const auto &names = fnmbench::Tree().names;
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(names[i]);
    benchmark::DoNotOptimize(it);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PeerMapFindOnly);

void BM_PeerRescan10k(benchmark::State &state) {
  MAP map;
  for (auto _ : state) Fill(map);
  state.counters["files"] = double(map.size());
}
BENCHMARK(BM_PeerRescan10k)->Unit(benchmark::kMillisecond);

}  // namespace
