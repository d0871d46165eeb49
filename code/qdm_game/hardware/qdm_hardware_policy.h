// The game's hardware policy: which driver an AMD adapter gets by default,
// which quality preset a first start (or "Auto") means, and how far texture
// quality may go with the machine's video and system memory.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "gs/engine_control/gs_quality_settings.h"

// Adapter vendor codes.
constexpr int32_t qdmVENDOR_NVIDIA = 0;
constexpr int32_t qdmVENDOR_AMD = 1;
constexpr int32_t qdmVENDOR_INTEL = 2;
constexpr int32_t qdmVENDOR_OTHER = 3;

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

/*
  qdmHARDWARE_POLICY: the game's hardware policy. Keeps no state; everything
  comes from the adapter, the hardware source and the configuration. The
  application installs it (gsSetHardwarePolicy) for as long as its driver
  runs.
*/
class qdmHARDWARE_POLICY : public gsHARDWARE_POLICY {
public:
  explicit qdmHARDWARE_POLICY(qdmHARDWARE_SOURCE &source = qdmGetMachineHardware()) : source_(source) {}

  int32_t ChooseDriverType(const gsADAPTER_INFO &adapter) override;
  // Driver, preset from the GPU and CPU classes, texture quality capped by
  // video and system memory.
  void ApplyDefaultPreset(gsQUALITY_SETTINGS &settings, const gsADAPTER_INFO &adapter, int32_t output) override;
  // Nothing: the hardware start-up calls it before capping texture quality.
  void OnHardwareInit() override {}
  int32_t GetSystemMemoryClass() override;
  void ReportHardware(const gsADAPTER_INFO *adapter, gsHARDWARE_REPORT_SINK &sink) override;

  // The GPU class of the adapter, with its name, normalised name and score.
  int32_t ClassifyGpu(const gsADAPTER_INFO &adapter, dsSTRING *name, dsSTRING *normalized, int32_t *score);

private:
  qdmHARDWARE_SOURCE &source_;
};

// Same as the member; the name the design gives it.
inline int32_t qdmClassifyGpu(qdmHARDWARE_POLICY &policy, const gsADAPTER_INFO &adapter, dsSTRING *name,
                              dsSTRING *normalized, int32_t *score) {
  return policy.ClassifyGpu(adapter, name, normalized, score);
}

// The preset names in index order ("Low", "Medium", "High", "Ultra").
const char *qdmPresetName(int32_t index);
// Texture-quality class from video memory in MB (0 MB: unknown, 3).
int32_t qdmVideoMemoryClass(int32_t videoMemoryMb);

// The policy's configuration variables.
void qdmHardwareRegisterCfgVars();
