// The hardware policy: driver choice for AMD adapters, the default quality
// preset from the GPU and CPU classes, and the memory classes.
#include "qdm_game/hardware/qdm_hardware_policy.h"

#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/sysinfo/ap_hardware.h"
#include "common/ap/sysinfo/ap_sysinfo.h"

namespace {

apCFG_VAR_BOOL Video_amdEnableVulkanByDefault("Video.amdEnableVulkanByDefault", true);
apCFG_VAR_INT Video_amdMinGPUScoreForVulkanByDefault("Video.amdMinGPUScoreForVulkanByDefault", 6894);
apCFG_VAR_INT Video_amdMinCPUScoreForVulkanByDefault("Video.amdMinCPUScoreForVulkanByDefault", 7452);
apCFG_VAR_INT Video_amdMinVideoMemForVulkanByDefault("Video.amdMinVideoMemForVulkanByDefault", 4096);

struct CLASS_ROW {
  int32_t hardwareClass;
  int32_t presetIndex;
};
// GPU class -> preset index, searched in this order.
constexpr CLASS_ROW kGpuPresets[] = {{4, 3}, {3, 2}, {2, 1}, {1, 0}, {-1, 2}, {0, 0}};
// CPU class -> highest preset index.
constexpr CLASS_ROW kCpuCaps[] = {{3, 3}, {2, 1}, {1, 0}, {-1, 2}, {0, 0}};

// A Tesla P40 is scored as an RTX 2080 slowed down by this factor.
constexpr const char *kTeslaP40 = "NVIDIA Tesla P40";
constexpr const char *kTeslaStandIn = "NVIDIA GeForce RTX 2080";
constexpr double kTeslaFactor = 0.9523;

class MACHINE_HARDWARE : public qdmHARDWARE_SOURCE {
public:
  dsSTRING NormalizeGpu(const dsSTRING &name, uint32_t vendorId, uint32_t deviceId) override {
    (void)vendorId;
    hwMODEL_DB db = hwGetGpuDatabase();
    return hwNormalizeGpuName(db, name, static_cast<int32_t>(deviceId), 0);
  }
  int32_t LookupGpu(const dsSTRING &normalized, int32_t *score) override {
    hwMODEL_DB db = hwGetGpuDatabase();
    int32_t tier = -1;
    hwLookupGpu(db, normalized, &tier, score);
    return tier;
  }
  dsSTRING CpuBrand() override {
    char brand[49];
    osGetCpuBrand(brand);
    return dsSTRING(brand);
  }
  dsSTRING NormalizeCpu(const dsSTRING &brand) override { return hwNormalizeCpuName(brand); }
  int32_t LookupCpu(const dsSTRING &normalized, int32_t *score) override {
    hwMODEL_DB db = hwGetCpuDatabase();
    int32_t tier = 0;
    hwLookupCpu(db, normalized, &tier, score);
    // The database answers tier 0 for a name it does not know; the policy's
    // tables treat an unknown processor as class -1.
    return *score < 0 ? -1 : tier;
  }
  int64_t TotalPhysicalMemoryBytes() override {
    int32_t totalMb = 0;
    osGetMemoryStatus(&totalMb, nullptr);
    return static_cast<int64_t>(totalMb) << 20;
  }
};

int32_t CpuClass(qdmHARDWARE_SOURCE &source, dsSTRING *brand, dsSTRING *normalized, int32_t *score) {
  *brand = source.CpuBrand();
  *normalized = source.NormalizeCpu(*brand);
  *score = -1;
  return source.LookupCpu(*normalized, score);
}

}  // namespace

qdmHARDWARE_SOURCE &qdmGetMachineHardware() {
  static MACHINE_HARDWARE machine;
  return machine;
}

const char *qdmPresetName(int32_t index) {
  static const char *const names[] = {"Low", "Medium", "High", "Ultra"};
  return index >= 0 && index < 4 ? names[index] : names[0];
}

int32_t qdmVideoMemoryClass(int32_t videoMemoryMb) {
  if (videoMemoryMb == 0) return 3;
  if (videoMemoryMb < 3072) return 0;
  if (videoMemoryMb <= 4096) return 1;
  if (videoMemoryMb <= 6144) return 2;
  return 3;
}

int32_t qdmHARDWARE_POLICY::ClassifyGpu(const gsADAPTER_INFO &adapter, dsSTRING *name, dsSTRING *normalized,
                                        int32_t *score) {
  *name = adapter.description;
  *normalized = source_.NormalizeGpu(*name, adapter.vendorId, adapter.deviceId);
  *score = -1;
  if (*normalized == kTeslaP40) {
    int32_t gpuClass = source_.LookupGpu(dsSTRING(kTeslaStandIn), score);
    *score = static_cast<int32_t>(*score * kTeslaFactor);
    return gpuClass;
  }
  return source_.LookupGpu(*normalized, score);
}

int32_t qdmHARDWARE_POLICY::ChooseDriverType(const gsADAPTER_INFO &adapter) {
  if (adapter.vendorCode != qdmVENDOR_AMD || !Video_amdEnableVulkanByDefault.Get()) return gsDRIVER_D3D11;
  dsSTRING name, normalized;
  int32_t gpuScore = -1;
  ClassifyGpu(adapter, &name, &normalized, &gpuScore);
  if (gpuScore < Video_amdMinGPUScoreForVulkanByDefault.Get()) return gsDRIVER_D3D11;
  dsSTRING brand, cpuName;
  int32_t cpuScore = -1;
  CpuClass(source_, &brand, &cpuName, &cpuScore);
  if (cpuScore < Video_amdMinCPUScoreForVulkanByDefault.Get()) return gsDRIVER_D3D11;
  if (static_cast<uint32_t>(adapter.videoMemoryMb) <
      static_cast<uint32_t>(Video_amdMinVideoMemForVulkanByDefault.Get()))
    return gsDRIVER_D3D11;
  return gsDRIVER_VULKAN;
}

void qdmHARDWARE_POLICY::ApplyDefaultPreset(gsQUALITY_SETTINGS &settings, const gsADAPTER_INFO &adapter,
                                            int32_t output) {
  settings.vulkan = ChooseDriverType(adapter) == gsDRIVER_VULKAN ? 1 : 0;

  dsSTRING name, normalized;
  int32_t score = -1;
  int32_t gpuClass = ClassifyGpu(adapter, &name, &normalized, &score);
  if (adapter.videoMemoryMb < 2048) gpuClass = 0;
  int32_t preset = 0;
  for (const CLASS_ROW &row : kGpuPresets)
    if (row.hardwareClass == gpuClass) {
      preset = row.presetIndex;
      break;
    }

  dsSTRING brand, cpuName;
  int32_t cpuScore = -1;
  int32_t cpuClass = CpuClass(source_, &brand, &cpuName, &cpuScore);
  for (const CLASS_ROW &row : kCpuCaps)
    if (row.hardwareClass == cpuClass) {
      if (row.presetIndex < preset) preset = row.presetIndex;
      break;
    }

  // The display mode of the output follows from the preset's pixel count,
  // which the renderer picks when it applies the settings.
  (void)output;
  gsApplyNamedPreset(settings, qdmPresetName(preset));
  int32_t textures = qdmVideoMemoryClass(adapter.videoMemoryMb);
  int32_t system = GetSystemMemoryClass();
  settings.levels[gsQUALITY_TEXTURES] = textures < system ? textures : system;
}

int32_t qdmHARDWARE_POLICY::GetSystemMemoryClass() {
  int64_t mb = source_.TotalPhysicalMemoryBytes() >> 20;
  mb = (mb + 255) / 256 * 256;
  if (mb < 8192) return 0;
  if (mb < 14336) return 1;
  if (mb < 16384) return 2;
  return 3;
}

void qdmHARDWARE_POLICY::ReportHardware(const gsADAPTER_INFO *adapter, gsHARDWARE_REPORT_SINK &sink) {
  if (adapter) {
    dsSTRING name, normalized;
    int32_t score = -1;
    int32_t gpuClass = ClassifyGpu(*adapter, &name, &normalized, &score);
    sink.ReportGpu(name, normalized, score, gpuClass);
  }
  dsSTRING brand, normalized;
  int32_t score = -1;
  int32_t cpuClass = CpuClass(source_, &brand, &normalized, &score);
  sink.ReportCpu(brand, normalized, score, cpuClass);
}

void qdmHardwareRegisterCfgVars() {
  Video_amdEnableVulkanByDefault.Register();
  Video_amdMinGPUScoreForVulkanByDefault.Register();
  Video_amdMinCPUScoreForVulkanByDefault.Register();
  Video_amdMinVideoMemForVulkanByDefault.Register();
}
