// The game's hardware policy: which driver an AMD adapter gets by default,
// which quality preset a first start (or "Auto") means, and how far texture
// quality may go with the machine's video and system memory.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// Driver types the policy answers.
constexpr int32_t qdmDRIVER_D3D11 = 3;
constexpr int32_t qdmDRIVER_VULKAN = 4;
constexpr int32_t qdmDRIVER_AUTO = 5;  // what callers fall back to without a policy

// Adapter vendor codes.
constexpr int32_t qdmVENDOR_NVIDIA = 0;
constexpr int32_t qdmVENDOR_AMD = 1;
constexpr int32_t qdmVENDOR_INTEL = 2;
constexpr int32_t qdmVENDOR_OTHER = 3;

// The adapter record fields the policy reads.
struct qdmADAPTER_INFO {
  dsSTRING description;  // the name the driver reports
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  int32_t vendorCode = qdmVENDOR_OTHER;
  int32_t videoMemoryMb = 0;
};

// The quality settings the default preset writes.
class qdmQUALITY_SETTINGS {
public:
  virtual ~qdmQUALITY_SETTINGS() = default;
  virtual void SetVulkan(int32_t on) = 0;
  // Applies the named preset of the "QualityPresets" configuration and picks
  // the display mode of the output from the preset's pixel count.
  virtual void ApplyPreset(const char *presetName, const qdmADAPTER_INFO &adapter, int32_t output) = 0;
  virtual void SetTextureQuality(int32_t quality) = 0;
};

// Where the policy reads the machine: the two hardware databases, the
// processor's brand name and the physical memory.
class qdmHARDWARE_SOURCE {
public:
  virtual ~qdmHARDWARE_SOURCE() = default;
  virtual dsSTRING NormalizeGpu(const dsSTRING &name, uint32_t vendorId, uint32_t deviceId) = 0;
  // Class -1 (unknown) to 4; the score goes to score.
  virtual int32_t LookupGpu(const dsSTRING &normalized, int32_t *score) = 0;
  virtual dsSTRING CpuBrand() = 0;
  virtual dsSTRING NormalizeCpu(const dsSTRING &brand) = 0;
  // Class -1 (unknown) to 3.
  virtual int32_t LookupCpu(const dsSTRING &normalized, int32_t *score) = 0;
  virtual int64_t TotalPhysicalMemoryBytes() = 0;
};
// The machine itself, through the built-in databases and the OS layer.
qdmHARDWARE_SOURCE &qdmGetMachineHardware();

// Telemetry's two hardware records.
class qdmHARDWARE_REPORT_SINK {
public:
  virtual ~qdmHARDWARE_REPORT_SINK() = default;
  virtual void ReportGpu(const dsSTRING &name, const dsSTRING &normalized, int32_t score, int32_t gpuClass) = 0;
  virtual void ReportCpu(const dsSTRING &name, const dsSTRING &normalized, int32_t score, int32_t cpuClass) = 0;
};

/*
  qdmHARDWARE_POLICY: keeps no state; everything comes from the adapter, the
  hardware source and the configuration. The process-wide pointer is set for
  as long as the application driver runs.
*/
class qdmHARDWARE_POLICY {
public:
  explicit qdmHARDWARE_POLICY(qdmHARDWARE_SOURCE &source = qdmGetMachineHardware()) : source_(source) {}
  virtual ~qdmHARDWARE_POLICY() = default;

  virtual int32_t ChooseDriverType(const qdmADAPTER_INFO &adapter);
  virtual void ApplyDefaultPreset(qdmQUALITY_SETTINGS &settings, const qdmADAPTER_INFO &adapter, int32_t output);
  // Nothing: the hardware start-up calls it before capping texture quality.
  virtual void OnHardwareInit() {}
  virtual int32_t GetSystemMemoryClass();
  // adapter null: no video driver, only the processor is reported.
  virtual void ReportHardware(const qdmADAPTER_INFO *adapter, qdmHARDWARE_REPORT_SINK &sink);

  // The GPU class of the adapter, with its name, normalised name and score.
  int32_t ClassifyGpu(const qdmADAPTER_INFO &adapter, dsSTRING *name, dsSTRING *normalized, int32_t *score);

private:
  qdmHARDWARE_SOURCE &source_;
};

// Same as the member; the name the design gives it.
inline int32_t qdmClassifyGpu(qdmHARDWARE_POLICY &policy, const qdmADAPTER_INFO &adapter, dsSTRING *name,
                              dsSTRING *normalized, int32_t *score) {
  return policy.ClassifyGpu(adapter, name, normalized, score);
}

// The preset names in index order ("Low", "Medium", "High", "Ultra").
const char *qdmPresetName(int32_t index);
// Texture-quality class from video memory in MB (0 MB: unknown, 3).
int32_t qdmVideoMemoryClass(int32_t videoMemoryMb);

// The process-wide policy (null: callers use their own defaults).
void qdmSetHardwarePolicy(qdmHARDWARE_POLICY *policy);
qdmHARDWARE_POLICY *qdmGetHardwarePolicy();
// The driver type through the process-wide policy, qdmDRIVER_AUTO without one.
int32_t qdmChooseDriverType(const qdmADAPTER_INFO &adapter);
// The default preset through the process-wide policy; nothing without one.
void qdmApplyDefaultPreset(qdmQUALITY_SETTINGS &settings, const qdmADAPTER_INFO &adapter, int32_t output);

// The policy's configuration variables.
void qdmHardwareRegisterCfgVars();
