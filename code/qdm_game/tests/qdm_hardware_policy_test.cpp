// The hardware policy against a machine described by a table: driver choice,
// the preset tables, the memory classes and the hardware report.
#include <gtest/gtest.h>

#include <map>
#include <string>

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

class RECORDING_SETTINGS : public qdmQUALITY_SETTINGS {
public:
  void SetVulkan(int32_t on) override { vulkan = on; }
  void ApplyPreset(const char *presetName, const qdmADAPTER_INFO &, int32_t output) override {
    preset = presetName;
    presetOutput = output;
  }
  void SetTextureQuality(int32_t quality) override { textures = quality; }
  int32_t vulkan = -1;
  std::string preset;
  int32_t presetOutput = -1;
  int32_t textures = -1;
};

qdmADAPTER_INFO Adapter(const char *name, int32_t vendor, int32_t memoryMb) {
  qdmADAPTER_INFO a;
  a.description = name;
  a.vendorCode = vendor;
  a.videoMemoryMb = memoryMb;
  return a;
}

TEST(HardwarePolicy, TeslaP40IsScoredAsAnRtx2080) {
  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  dsSTRING name, normalized;
  int32_t score = 0;
  EXPECT_EQ(policy.ClassifyGpu(Adapter("NVIDIA Tesla P40", qdmVENDOR_NVIDIA, 24576), &name, &normalized, &score), 4);
  EXPECT_EQ(score, 9523);
  EXPECT_EQ(normalized, "NVIDIA Tesla P40");
}

TEST(HardwarePolicy, DefaultPresetTable) {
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
    RECORDING_SETTINGS settings;
    policy.ApplyDefaultPreset(settings, Adapter(c.gpu, qdmVENDOR_NVIDIA, c.videoMb), 2);
    EXPECT_EQ(settings.preset, c.preset);
    EXPECT_EQ(settings.presetOutput, 2);
    EXPECT_EQ(settings.vulkan, 0);
  }
}

TEST(HardwarePolicy, MemoryClasses) {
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
  RECORDING_SETTINGS settings;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_NVIDIA, 8192), 0);
  EXPECT_EQ(settings.textures, 1);
  machine.memoryMb = 32768;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_NVIDIA, 4096), 0);
  EXPECT_EQ(settings.textures, 1);
}

TEST(HardwarePolicy, VulkanOnlyForStrongAmdMachines) {
  struct CASE {
    const char *gpu;
    int32_t vendor;
    int32_t videoMb;
    const char *cpu;
    int32_t driver;
  } cases[] = {
      {"Radeon Fast", qdmVENDOR_AMD, 8192, "Fast CPU", qdmDRIVER_VULKAN},
      {"Radeon Edge", qdmVENDOR_AMD, 4096, "Mid CPU", qdmDRIVER_VULKAN},  // every threshold met exactly
      {"Radeon Slow", qdmVENDOR_AMD, 8192, "Fast CPU", qdmDRIVER_D3D11},  // score one below
      {"Radeon Fast", qdmVENDOR_AMD, 8192, "Slow CPU", qdmDRIVER_D3D11},
      {"Radeon Fast", qdmVENDOR_AMD, 4095, "Fast CPU", qdmDRIVER_D3D11},
      {"Radeon Fast", qdmVENDOR_AMD, -1, "Fast CPU", qdmDRIVER_VULKAN},  // compared unsigned
      {"Radeon Fast", qdmVENDOR_NVIDIA, 8192, "Fast CPU", qdmDRIVER_D3D11},
  };
  for (const CASE &c : cases) {
    FAKE_MACHINE machine;
    machine.cpu = c.cpu;
    qdmHARDWARE_POLICY policy(machine);
    EXPECT_EQ(policy.ChooseDriverType(Adapter(c.gpu, c.vendor, c.videoMb)), c.driver) << c.gpu << " " << c.videoMb;
  }
  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  RECORDING_SETTINGS settings;
  policy.ApplyDefaultPreset(settings, Adapter("Radeon Fast", qdmVENDOR_AMD, 8192), 0);
  EXPECT_EQ(settings.vulkan, 1);
}

TEST(HardwarePolicy, ProcessWidePointerAndReport) {
  qdmADAPTER_INFO adapter = Adapter("Radeon Fast", qdmVENDOR_AMD, 8192);
  RECORDING_SETTINGS settings;
  qdmSetHardwarePolicy(nullptr);
  EXPECT_EQ(qdmChooseDriverType(adapter), qdmDRIVER_AUTO);
  qdmApplyDefaultPreset(settings, adapter, 0);
  EXPECT_EQ(settings.preset, "");  // nothing changes without a policy
  EXPECT_EQ(settings.vulkan, -1);

  FAKE_MACHINE machine;
  qdmHARDWARE_POLICY policy(machine);
  qdmSetHardwarePolicy(&policy);
  EXPECT_EQ(qdmChooseDriverType(adapter), qdmDRIVER_VULKAN);
  qdmApplyDefaultPreset(settings, adapter, 0);
  EXPECT_EQ(settings.preset, "High");
  qdmSetHardwarePolicy(nullptr);

  struct SINK : qdmHARDWARE_REPORT_SINK {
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

TEST(HardwarePolicy, MachineSourceAnswersWithoutFailing) {
  qdmHARDWARE_SOURCE &machine = qdmGetMachineHardware();
  int32_t score = 0;
  int32_t cls = machine.LookupCpu(machine.NormalizeCpu(machine.CpuBrand()), &score);
  EXPECT_GE(cls, -1);
  EXPECT_LE(cls, 3);
  EXPECT_EQ(cls == -1, score < 0);
  EXPECT_GT(machine.TotalPhysicalMemoryBytes(), 0);
}

}  // namespace
