// Call-stack resolution against a debug database of 300 modules.
//
// Each module's block holds its file and 40 function records of 12 line
// entries each; a 20-frame call stack of built-in natives has its records
// spread over the modules, so every resolution decodes every block twice
// (files, then functions), as a crash or assertion report does. The blocks
// are read from memory and from a database file on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "kvl/runtime/debug/kvl_pdb.h"
#include "kvl/runtime/debug/kvl_pdb_block.pb.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

constexpr int kModules = 300;
constexpr int kFunctionsPerModule = 40;
constexpr int kFrames = 20;

struct DATABASE {
  dsARRAY<kvlCALL_SITE> frames;
  kvlPDB_BLOCK_LIST *memory = new kvlPDB_BLOCK_LIST;
  kvlPDB_FILE_SOURCE *file = nullptr;

  DATABASE() {
    kvlSystemInit(256);
    kvlCLASS *global = kvlGetSystem()->GetGlobalClass();
    for (int32_t i = 0; i < global->GetMemberCount() && frames.Length() < kFrames; ++i) {
      const kvlMEMBER *m = global->GetMember(i);
      if (m && m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION) frames.Add(kvlCALL_SITE{m->GetFunction(), 7});
    }
    const std::string path = (std::filesystem::temp_directory_path() / "kvl_pdb_bench.spdb").string();
    file = new kvlPDB_FILE_SOURCE(path.c_str());
    file->Reset();
    kvlPDB_WRITER_REF writer = file->OpenWriter();
    char name[64];
    for (int mod = 0; mod < kModules; ++mod) {
      PdbBlock block;
      std::snprintf(name, sizeof(name), "scripts/module_%d.kvl", mod);
      PdbFile *f = block.add_files();
      f->set_name(name);
      f->set_name_hash(kvlPdbHash(name));
      for (int fn = 0; fn < kFunctionsPerModule; ++fn) {
        PdbFunction *record = block.add_functions();
        // Every 15th module carries one of the frames' records.
        const int frame = mod / 15;
        if (fn == 0 && mod % 15 == 0 && frame < frames.Length()) {
          record->set_id(kvlPdbFunctionId(frames[frame].function));
        } else {
          std::snprintf(name, sizeof(name), "Function_%d_%d", mod, fn);
          record->set_id(kvlPdbHash("Module") * 31u + kvlPdbHash(name));
          record->set_name(name);
        }
        record->set_file_hash(f->name_hash());
        record->set_line(fn * 20);
        for (int l = 0; l < 12; ++l) {
          PdbLine *line = record->add_lines();
          line->set_line(uint32_t(fn * 20 + l));
          line->set_first_instr(uint32_t(l * 3));
        }
      }
      kvlPDB_BLOCK *bytes = new kvlPDB_BLOCK;
      bytes->bytes.Resize(int32_t(block.ByteSizeLong()));
      block.SerializeToArray(bytes->bytes.Begin(), bytes->bytes.Length());
      writer->WriteBlock(bytes);
      memory->Add(kvlPDB_BLOCK_REF::Adopt(bytes));
    }
  }
};

DATABASE &Database() {
  static DATABASE *db = new DATABASE;  // the system stays up for the whole run
  return *db;
}

void Resolve(benchmark::State &state, kvlPDB_PROVIDER *provider) {
  DATABASE &db = Database();
  kvlPDB_READER_REF reader = provider->OpenReader();
  for (auto _ : state) {
    kvlRESOLVED_CALLSTACK resolved;
    const bool ok = kvlPdbResolveCallStack(reader.Get(), db.frames, resolved);
    if (!ok) state.SkipWithError("the call stack did not resolve");
    benchmark::DoNotOptimize(resolved.frames.Begin());
  }
}

void BM_PdbResolve300ModulesMemory(benchmark::State &state) { Resolve(state, Database().memory); }
BENCHMARK(BM_PdbResolve300ModulesMemory)->Unit(benchmark::kMillisecond);

void BM_PdbResolve300ModulesFile(benchmark::State &state) { Resolve(state, Database().file); }
BENCHMARK(BM_PdbResolve300ModulesFile)->Unit(benchmark::kMillisecond);

}  // namespace
