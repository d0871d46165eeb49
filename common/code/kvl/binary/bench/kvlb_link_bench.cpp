// Loading compiled modules: reading a ".kvlbin" image and linking it into a
// fresh script system, for one module and for a set of 300.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvl/binary/kvlb_linker.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/pipeline/kvlp_compiler.h"

namespace {

class QUIET_LOADER : public kvlMODULE_LOADER {
public:
  class HANDLER : public kvlDIAG_HANDLER {
  public:
    void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &) override {}
  };
  explicit QUIET_LOADER(kvlSYSTEM *s) : kvlMODULE_LOADER(s, nullptr) {}
  kvlDIAG_HANDLER *GetHandler() override { return &handler; }
  HANDLER handler;
};

// A module of two classes, a dozen members and three global functions, its
// names made unique by n.
std::string Source(int n) {
  const std::string s = std::to_string(n);
  return "class Shape" + s + "\n  const NAME = \"Shape\"\n  var sides : int\n  var owner : Box" + s +
         "\n  var label : string = \"x\"\n  func Sides() : int\n    return sides\n  end\n"
         "  func Grow(by : int) : int\n    sides += by\n    return sides\n  end\nend\n"
         "class Box" + s + " : Shape" + s + "\n  var depth : float\n  func Box" + s +
         "()\n    sides = 6\n  end\n  func Volume(w : float, h : float) : float\n    return w * h * depth\n  end\nend\n"
         "func Sum" + s +
         "(n : int) : int\n  var total = 0\n  for var i = 1 to n\n    total += i\n  end\n  return total\nend\n"
         "func Classify" + s + "(x : int) : int\n  if x < 0\n    return -1\n  end\n  return 1\nend\n"
         "func Named" + s + "() : string\n  return \"Shape\"\nend\n";
}

// The files of count modules, compiled once.
const std::vector<std::vector<uint8_t>> &Files(int count) {
  static std::vector<std::vector<uint8_t>> files;
  if (int(files.size()) >= count) return files;
  kvlSYSTEM live;
  live.Start();
  QUIET_LOADER loader(&live);
  for (int i = int(files.size()); i < count; ++i) {
    const std::string name = "m" + std::to_string(i), text = Source(i);
    if (!loader.AddModuleText(dsSTRING(name.c_str()), text.c_str()) || !loader.RunImportQueue() ||
        !loader.CompileBatch())
      break;
    dsARRAY<uint8_t> bytes;
    kvlModuleWriteBuffer(*loader.GetCompiledImages()[0], bytes);
    files.emplace_back(bytes.Begin(), bytes.Begin() + bytes.Length());
  }
  live.Shutdown();
  return files;
}

void ReadAndLink(benchmark::State &state) {
  const int count = int(state.range(0));
  const std::vector<std::vector<uint8_t>> &files = Files(count);
  if (int(files.size()) < count) {
    state.SkipWithError("the modules did not compile");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kvlSYSTEM *system = new kvlSYSTEM;
    system->Start();
    state.ResumeTiming();
    kvlMODULE_IMAGES set;
    for (int i = 0; i < count; ++i) {
      kvlMODULE_IMAGE *image = new kvlMODULE_IMAGE(dsSTRID(), 0);
      kvlModuleReadBuffer(files[size_t(i)].data(), int32_t(files[size_t(i)].size()), *image);
      set.Add(image);
      bytes += files[size_t(i)].size();
    }
    kvlLINKER linker(set, system);
    const bool linked = linker.Link();
    kvlClearModuleImages(set);
    state.PauseTiming();
    system->Shutdown();
    delete system;
    state.ResumeTiming();
    if (!linked) {
      state.SkipWithError(linker.GetError().CStr());
      break;
    }
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["modules"] = count;
}
BENCHMARK(ReadAndLink)->Arg(1)->Arg(300)->Unit(benchmark::kMicrosecond);

// What loading the same modules from their sources costs: parse, compile
// and commit in one batch.
void CompileFromSource(benchmark::State &state) {
  const int count = int(state.range(0));
  std::vector<std::string> sources;
  for (int i = 0; i < count; ++i) sources.push_back(Source(i));
  for (auto _ : state) {
    state.PauseTiming();
    kvlSYSTEM *system = new kvlSYSTEM;
    system->Start();
    QUIET_LOADER *loader = new QUIET_LOADER(system);
    state.ResumeTiming();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
      ok = loader->AddModuleText(dsSTRING(("m" + std::to_string(i)).c_str()), sources[size_t(i)].c_str());
    ok = ok && loader->RunImportQueue() && loader->CompileBatch();
    state.PauseTiming();
    delete loader;
    system->Shutdown();
    delete system;
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the modules did not compile");
      break;
    }
  }
  state.counters["modules"] = count;
}
BENCHMARK(CompileFromSource)->Arg(1)->Arg(300)->Unit(benchmark::kMicrosecond);

// The read alone, and the write, of one module.
void ReadOne(benchmark::State &state) {
  const std::vector<uint8_t> &file = Files(1)[0];
  for (auto _ : state) {
    kvlMODULE_IMAGE image(dsSTRID(), 0);
    benchmark::DoNotOptimize(kvlModuleReadBuffer(file.data(), int32_t(file.size()), image));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(ReadOne);

void WriteOne(benchmark::State &state) {
  const std::vector<uint8_t> &file = Files(1)[0];
  kvlMODULE_IMAGE image(dsSTRID(), 0);
  kvlModuleReadBuffer(file.data(), int32_t(file.size()), image);
  for (auto _ : state) {
    dsARRAY<uint8_t> out;
    benchmark::DoNotOptimize(kvlModuleWriteBuffer(image, out));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(WriteOne);

}  // namespace
