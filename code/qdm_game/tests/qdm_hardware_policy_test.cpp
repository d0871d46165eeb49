// The hardware policy against a machine described by a table: driver choice,
// the preset tables, the memory classes and the hardware report.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <algorithm>

#include "common/ap/config/ap_cfg_var.h"
#include "common/ds/ds_json.h"
#include "qdm_game/hardware/qdm_hardware_policy.h"

namespace {

struct MODEL {
  int32_t cls;
  int32_t score;
};

class FAKE_MACHINE : public qdmHARDWARE_SOURCE {
public:
  dsSTRING NormalizeGpu(const dsSTRING &name, uint32_t, uint32_t) override { return name; }
  int32_t LookupGpu(const dsSTRING &normalized, int32_t *score) override {
    auto it = gpus.find(normalized.CStr());
    *score = it == gpus.end() ? -1 : it->second.score;
    return it == gpus.end() ? -1 : it->second.cls;
  }
  dsSTRING CpuBrand() override { return dsSTRING(cpu.c_str()); }
  dsSTRING NormalizeCpu(const dsSTRING &brand) override { return brand; }
  int32_t LookupCpu(const dsSTRING &normalized, int32_t *score) override {
    auto it = cpus.find(normalized.CStr());
    *score = it == cpus.end() ? -1 : it->second.score;
    return it == cpus.end() ? -1 : it->second.cls;
  }
  int64_t TotalPhysicalMemoryBytes() override { return memoryMb << 20; }

  std::map<std::string, MODEL> gpus = {{"NVIDIA GeForce RTX 2080", {4, 10000}},
                                       {"Radeon Fast", {3, 7000}},
                                       {"Radeon Edge", {3, 6894}},
                                       {"Radeon Slow", {2, 6893}},
                                       {"Weak GPU", {1, 1000}}};
  std::map<std::string, MODEL> cpus = {{"Fast CPU", {3, 9000}}, {"Mid CPU", {2, 7452}}, {"Slow CPU", {1, 100}}};
  std::string cpu = "Fast CPU";
  int64_t memoryMb = 32768;
};

// The embedded presets: Low, Medium, High, Ultra.
const char *kPresets = R"({
  "Low": {"order": 1, "TexturesQuality": 0, "TexturesFiltering": 0, "LightingQuality": 0, "EffectsQuality": 0,
          "DetailsQuality": 0, "PostprocessQuality": 0, "ShadowsQuality": 0, "AntialiasingQuality": 0,
          "RenderPixelsTotal": 2073600},
  "Medium": {"order": 2, "TexturesQuality": 1, "TexturesFiltering": 1, "LightingQuality": 1, "EffectsQuality": 1,
             "DetailsQuality": 1, "PostprocessQuality": 1, "ShadowsQuality": 1, "AntialiasingQuality": 2,
             "RenderPixelsTotal": -1},
  "High": {"order": 3, "TexturesQuality": 2, "TexturesFiltering": 2, "LightingQuality": 2, "EffectsQuality": 2,
           "DetailsQuality": 2, "PostprocessQuality": 2, "ShadowsQuality": 2, "AntialiasingQuality": 2,
           "RenderPixelsTotal": -1},
  "Ultra": {"order": 4, "TexturesQuality": 3, "TexturesFiltering": 3, "LightingQuality": 3, "EffectsQuality": 3,
            "DetailsQuality": 3, "PostprocessQuality": 3, "ShadowsQuality": 3, "AntialiasingQuality": 2,
            "RenderPixelsTotal": -1}})";

// The preset a policy chose, told apart by the levels other than textures
// (which the memory classes cap afterwards).
std::string PresetOf(gsQUALITY_SETTINGS settings) {
  gsQUALITY_SETTINGS probe = settings;
  for (const char *name : {"Low", "Medium", "High", "Ultra"}) {
    gsApplyNamedPreset(probe, name);
    probe.levels[gsQUALITY_TEXTURES] = settings.levels[gsQUALITY_TEXTURES];
    if (std::equal(probe.levels, probe.levels + gsQUALITY_LEVEL_COUNT, settings.levels)) return name;
  }
  return "";
}

class HardwarePolicy : public ::testing::Test {
protected:
  void SetUp() override { gsCfgVars::QualityPresets.SetFromJson(dsJSON::Parse(kPresets, nullptr)); }
  void TearDown() override {
    gsCfgVars::QualityPresets.ResetToDefault();
    gsSetHardwarePolicy(nullptr);
  }
};

gsADAPTER_INFO Adapter(const char *name, int32_t vendor, int32_t memoryMb) {
  gsADAPTER_INFO a;
  a.description = name;
  a.vendorCode = vendor;
  a.videoMemoryMb = memoryMb;
  return a;
}

TEST_F(HardwarePolicy, TeslaP40IsScoredAsAnRtx2080) {
  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  dsSTRING name, normalized;
  int32_t score = 0;
  EXPECT_EQ(policy.ClassifyGpu(Adapter("NVIDIA Tesla P40", qdmVENDOR_NVIDIA, 24576), &name, &normalized, &score), 4);
  EXPECT_EQ(score, 9523);
  EXPECT_EQ(normalized, "NVIDIA Tesla P40");
}

TEST_F(HardwarePolicy, DefaultPresetTable) {
  struct CASE {
    const char *gpu;
    int32_t videoMb;
    const char *cpu;
    const char *preset;
  } cases[] = {
      {"NVIDIA GeForce RTX 2080", 8192, "Fast CPU", "Ultra"},
      {"NVIDIA GeForce RTX 2080", 1024, "Fast CPU", "Low"},  // below 2048 MB: class 0
      {"Radeon Fast", 8192, "Fast CPU", "High"},
      {"Weak GPU", 8192, "Fast CPU", "Low"},
      {"Unknown GPU", 8192, "Fast CPU", "High"},
      {"Unknown GPU", 8192, "Unknown CPU", "High"},  // an unknown CPU caps at High
      {"Unknown GPU", 8192, "Mid CPU", "Medium"},   // a class-2 CPU caps at Medium
      {"NVIDIA GeForce RTX 2080", 8192, "Slow CPU", "Low"},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(std::string(c.gpu) + " / " + c.cpu);
    FAKE_MACHINE machine;
    machine.cpu = c.cpu;
    qdmHARDWARE_POLICY policy(machine);
    gsQUALITY_SETTINGS settings;
    settings.vulkan = 7;
    policy.ApplyDefaultPreset(settings, Adapter(c.gpu, qdmVENDOR_NVIDIA, c.videoMb), 2);
    EXPECT_EQ(PresetOf(settings), c.preset);
    EXPECT_EQ(settings.vulkan, 0);
  }
}

TEST_F(HardwarePolicy, MemoryClasses) {
  struct CASE {
    int64_t systemMb;
    int32_t systemClass;
  } system[] = {{16300, 3}, {16384, 3}, {14000, 1}, {14336, 2}, {7936, 0}, {7937, 1}, {4096, 0}};
  for (const CASE &c : system) {
    FAKE_MACHINE machine;
    machine.memoryMb = c.systemMb;
    qdmHARDWARE_POLICY policy(machine);
    EXPECT_EQ(policy.GetSystemMemoryClass(), c.systemClass) << c.systemMb;
  }
  struct VIDEO {
    int32_t mb;
    int32_t cls;
  } video[] = {{0, 3}, {2048, 0}, {3071, 0}, {3072, 1}, {4096, 1}, {4097, 2}, {6144, 2}, {6145, 3}};
  for (const VIDEO &v : video) EXPECT_EQ(qdmVideoMemoryClass(v.mb), v.cls) << v.mb;

  // Texture quality is the smaller of the two classes.
  FAKE_MACHINE machine;
  machine.memoryMb = 14000;
  qdmHARDWARE_POLICY policy(machine);
  gsQUALITY_SETTINGS settings;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_NVIDIA, 8192), 0);
  EXPECT_EQ(settings.levels[gsQUALITY_TEXTURES], 1);
  EXPECT_EQ(settings.levels[gsQUALITY_SHADOWS], 2);  // "High" otherwise
  machine.memoryMb = 32768;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_NVIDIA, 4096), 0);
  EXPECT_EQ(settings.levels[gsQUALITY_TEXTURES], 1);
}

TEST_F(HardwarePolicy, VulkanOnlyForStrongAmdMachines) {
  struct CASE {
    const char *gpu;
    int32_t vendor;
    int32_t videoMb;
    const char *cpu;
    int32_t driver;
  } cases[] = {
      {"Radeon Fast", qdmVENDOR_AMD, 8192, "Fast CPU", gsDRIVER_VULKAN},
      {"Radeon Edge", qdmVENDOR_AMD, 4096, "Mid CPU", gsDRIVER_VULKAN},  // every threshold met exactly
      {"Radeon Slow", qdmVENDOR_AMD, 8192, "Fast CPU", gsDRIVER_D3D11},  // score one below
      {"Radeon Fast", qdmVENDOR_AMD, 8192, "Slow CPU", gsDRIVER_D3D11},
      {"Radeon Fast", qdmVENDOR_AMD, 4095, "Fast CPU", gsDRIVER_D3D11},
      {"Radeon Fast", qdmVENDOR_AMD, -1, "Fast CPU", gsDRIVER_VULKAN},  // compared unsigned
      {"Radeon Fast", qdmVENDOR_NVIDIA, 8192, "Fast CPU", gsDRIVER_D3D11},
  };
  for (const CASE &c : cases) {
    FAKE_MACHINE machine;
    machine.cpu = c.cpu;
    qdmHARDWARE_POLICY policy(machine);
    EXPECT_EQ(policy.ChooseDriverType(Adapter(c.gpu, c.vendor, c.videoMb)), c.driver) << c.gpu << " " << c.videoMb;
  }
  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  gsQUALITY_SETTINGS settings;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_AMD, 8192), 0);
  EXPECT_EQ(settings.vulkan, 1);
}

TEST_F(HardwarePolicy, ProcessWidePointerAndReport) {
  gsADAPTER_INFO adapter = Adapter("Radeon Fast", qdmVENDOR_AMD, 8192);
  gsQUALITY_SETTINGS settings;
  settings.vulkan = 7;
  settings.levels[gsQUALITY_EFFECTS] = 9;
  EXPECT_EQ(gsChooseDriverType(adapter), gsDRIVER_AUTO);
  gsApplyDefaultPreset(settings, adapter, 0);
  EXPECT_EQ(settings.vulkan, 7);  // nothing changes without a policy
  EXPECT_EQ(settings.levels[gsQUALITY_EFFECTS], 9);
  gsQUALITY_SETTINGS same = gsGetQualityPreset("Auto", settings, adapter, 0);
  EXPECT_EQ(same.levels[gsQUALITY_EFFECTS], 9);

  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  gsSetHardwarePolicy(&policy);
  EXPECT_EQ(gsChooseDriverType(adapter), gsDRIVER_VULKAN);
  gsQUALITY_SETTINGS chosen = gsGetQualityPreset("Auto", settings, adapter, 0);
  EXPECT_EQ(chosen.vulkan, 1);
  EXPECT_EQ(PresetOf(chosen), "High");
  EXPECT_EQ(chosen.levels[gsQUALITY_TEXTURES], 3);  // raised to the memory classes: no longer a named preset
  EXPECT_EQ(gsGetQualityPresetName(chosen), "Custom");
  gsSetHardwarePolicy(nullptr);

  struct SINK : gsHARDWARE_REPORT_SINK {
    void ReportGpu(const dsSTRING &n, const dsSTRING &, int32_t s, int32_t c) override {
      gpu = std::string(n.CStr()) + "/" + std::to_string(s) + "/" + std::to_string(c);
    }
    void ReportCpu(const dsSTRING &n, const dsSTRING &, int32_t s, int32_t c) override {
      cpu = std::string(n.CStr()) + "/" + std::to_string(s) + "/" + std::to_string(c);
    }
    std::string gpu, cpu;
  } sink;
  policy.ReportHardware(&adapter, sink);
  EXPECT_EQ(sink.gpu, "Radeon Fast/7000/3");
  EXPECT_EQ(sink.cpu, "Fast CPU/9000/3");
  SINK cpuOnly;
  policy.ReportHardware(nullptr, cpuOnly);
  EXPECT_EQ(cpuOnly.gpu, "");
  EXPECT_EQ(cpuOnly.cpu, "Fast CPU/9000/3");
}

TEST_F(HardwarePolicy, MachineSourceAnswersWithoutFailing) {
  qdmHARDWARE_SOURCE &machine = qdmGetMachineHardware();
  int32_t score = 0;
  int32_t cls = machine.LookupCpu(machine.NormalizeCpu(machine.CpuBrand()), &score);
  EXPECT_GE(cls, -1);
  EXPECT_LE(cls, 3);
  EXPECT_EQ(cls == -1, score < 0);
  EXPECT_GT(machine.TotalPhysicalMemoryBytes(), 0);
}

}  // namespace
