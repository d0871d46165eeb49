// Start-up cost of bringing the same brands in from the binary description
// table, from property-sheet text and from JSON text; and the class-id kind
// test against dynamic_cast over a small class tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "../tests/res_desc_sample.h"

namespace {

constexpr int32_t kBrands = 500;

std::string BrandName(int32_t i) { return "brand_" + std::to_string(i); }

void RegisterSamples(resDESC_LIBRARY &library) {
  library.RegisterClassOf<sample::Base>("sample_base", "null");
  library.RegisterClassOf<sample::Lamp>("sample_lamp", "sample_base");
}

// The same brands as property-sheet text, JSON text and one binary table.
struct FIXTURES {
  std::string folder;
  apMEM_STREAM table;
  FIXTURES() {
    char pattern[] = "/tmp/res_desc_bench_XXXXXX";
    folder = mkdtemp(pattern);
    for (int32_t i = 0; i < kBrands; ++i) {
      std::string name = BrandName(i);
      FILE *ps = fopen((folder + "/" + name + ".bprop").c_str(), "w");
      fprintf(ps, "__type = \"sample_lamp\"\nradius = %d\nlabel = \"%s\"\ncolor = [0.5, 0.25, 1]\non = true\nfade = \"0;1|1;0\"\n", i, name.c_str());
      fclose(ps);
      FILE *js = fopen((folder + "/" + name + ".jprop").c_str(), "w");
      fprintf(js, "{\"__type\": \"sample_lamp\", \"radius\": %d, \"label\": \"%s\", \"color\": [0.5, 0.25, 1], \"on\": true, \"fade\": [0, 1, 1, 0]}", i, name.c_str());
      fclose(js);
    }
    psLoaderInit();
    psGetLoader()->AddSearchPath(dsSTRING(folder.c_str()), true);
    resDESC_LIBRARY library("bench_props", ".tprop", true, true);
    RegisterSamples(library);
    dsPROP_DESC *lamp = library.FindClassOrBrand("sample_lamp");
    for (int32_t i = 0; i < kBrands; ++i) {
      dsPROP_DESC *b = library.CreateBrand(BrandName(i).c_str(), lamp);
      auto *d = static_cast<sample::Lamp *>(b->GetDefault());
      d->radius = static_cast<float>(i);
      d->label = BrandName(i).c_str();
      d->on = true;
      library.AddResolved(b);
    }
    dsARRAY<resDESC_LIBRARY *> libs;
    libs.Add(&library);
    table.Create(1 << 16, apSTREAM_WRITE);
    resBindscWrite(table, libs);
  }
};

FIXTURES &Fixtures() {
  static FIXTURES f;
  return f;
}

void LoadText(benchmark::State &state, const char *extension, bool json) {
  Fixtures();
  apCfgVars::CONFIG_useJsonBrands.SetFromJson(dsJSON::MakeBool(json));
  for (auto _ : state) {
    resDESC_LIBRARY library("bench_props", extension, true, true);
    RegisterSamples(library);
    for (int32_t i = 0; i < kBrands; ++i) benchmark::DoNotOptimize(library.FindClassOrBrand(BrandName(i).c_str()));
  }
  apCfgVars::CONFIG_useJsonBrands.SetFromJson(dsJSON::MakeBool(false));
  state.SetItemsProcessed(state.iterations() * kBrands);
}

void BM_LoadBrandsPropertySheets(benchmark::State &state) { LoadText(state, ".bprop", false); }
void BM_LoadBrandsJson(benchmark::State &state) { LoadText(state, ".jprop", true); }

void BM_LoadBrandsBinaryTable(benchmark::State &state) {
  FIXTURES &f = Fixtures();
  for (auto _ : state) {
    resDESC_LIBRARY library("bench_props", ".tprop", true, true);
    RegisterSamples(library);
    apMEM_STREAM in;
    in.Attach(f.table.GetBuffer(), static_cast<int32_t>(f.table.GetSize()), apSTREAM_READ);
    benchmark::DoNotOptimize(resBindscLoad(in));
  }
  state.SetItemsProcessed(state.iterations() * kBrands);
}

// A tree four deep: Root <- A <- B <- C, and a sibling S of A.
struct ROOT { virtual ~ROOT() = default; };
struct A : ROOT {};
struct B : A {};
struct C : B {};
struct S : ROOT {};

struct IDS {
  dsCLASS_ID_REGISTRY registry;
  dsCLASS_ID root, a, b, c, s;
  IDS() {
    registry.Register(root, nullptr);
    registry.Register(a, &root);
    registry.Register(b, &a);
    registry.Register(c, &b);
    registry.Register(s, &root);
  }
};

void BM_KindTestClassId(benchmark::State &state) {
  static IDS ids;
  const dsCLASS_ID *objects[4] = {&ids.c, &ids.s, &ids.b, &ids.a};
  int32_t hits = 0, i = 0;
  for (auto _ : state) {
    hits += dsClassIdIsKindOf(*objects[i++ & 3], ids.b);
    benchmark::DoNotOptimize(hits);
  }
}

void BM_KindTestDynamicCast(benchmark::State &state) {
  static C c;
  static S s;
  static B b;
  static A a;
  ROOT *objects[4] = {&c, &s, &b, &a};
  int32_t hits = 0, i = 0;
  for (auto _ : state) {
    ROOT *volatile object = objects[i++ & 3];
    hits += dynamic_cast<B *>(object) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
}

BENCHMARK(BM_LoadBrandsBinaryTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBrandsPropertySheets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBrandsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindTestClassId);
BENCHMARK(BM_KindTestDynamicCast);

}  // namespace
