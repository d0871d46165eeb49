// The file-name search on a real tree of 10,000 files: name lookups (case
// ignored, stored case returned) and the rescan of the whole tree. The peer
// program fio_bench_peers runs a std::unordered_map plus stat on the same
// shape of tree.
#include <benchmark/benchmark.h>

#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "fnm_bench_tree.h"

namespace {

struct SCANNED {
  fnmSEARCH search;
  fnmFOLDER_PLUGIN plugin;
  SCANNED() {
    search.Register(&plugin, fnmFolderPluginPriority());
    dsARRAY<dsSTRING> roots;
    roots.Add(dsSTRING(fnmbench::Tree().root.c_str()));
    plugin.SetRootsAndScan(roots, true, true, &search);
  }
};

SCANNED &Scanned() {
  static SCANNED scanned;
  return scanned;
}

// FindFileByName with names in lower case against mixed-case records.
void BM_FnmFindFileByName(benchmark::State &state) {
  SCANNED &s = Scanned();
  const auto &names = fnmbench::Tree().names;
  size_t i = 0;
  dsSTRING out;
  for (auto _ : state) {
    bool found = s.search.FindFileByName(dsSTRING_REF(names[i].c_str(), int32_t(names[i].size())), out);
    benchmark::DoNotOptimize(found);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FnmFindFileByName);

// FindFile with a folder prefix (normalised on each call).
void BM_FnmFindFileInFolder(benchmark::State &state) {
  SCANNED &s = Scanned();
  const auto &tree = fnmbench::Tree();
  std::vector<std::string> folders;
  for (const std::string &f : tree.folders) folders.push_back(tree.root + "/" + f);
  size_t i = 0;
  dsSTRING out;
  for (auto _ : state) {
    bool found = s.search.FindFile(dsSTRING_REF(folders[i].c_str(), int32_t(folders[i].size())),
                                   dsSTRING_REF(tree.names[i].c_str(), int32_t(tree.names[i].size())), out);
    benchmark::DoNotOptimize(found);
    if (++i == tree.names.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FnmFindFileInFolder);

// A rescan with clearing: the walk of 10,000 files and the cache build.
void BM_FnmRescan10k(benchmark::State &state) {
  SCANNED &s = Scanned();
  for (auto _ : state) s.search.Rescan(&s.plugin, true, true);
  state.counters["files"] = double(s.search.CacheAt(0).records.Length());
}
BENCHMARK(BM_FnmRescan10k)->Unit(benchmark::kMillisecond);

}  // namespace
