// Quality settings and the named quality presets of the "QualityPresets"
// configuration section, with the hardware policy the game installs to
// choose a machine's default preset and driver.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// The eight quality levels, in the order of their configuration keys.
enum gsQUALITY_LEVEL : int32_t {
  gsQUALITY_TEXTURES = 0,
  gsQUALITY_TEXTURE_FILTERING,
  gsQUALITY_LIGHTING,
  gsQUALITY_EFFECTS,
  gsQUALITY_DETAILS,
  gsQUALITY_POSTPROCESS,
  gsQUALITY_SHADOWS,
  gsQUALITY_ANTIALIASING,
  gsQUALITY_LEVEL_COUNT,
};
// "TexturesQuality", "TexturesFiltering", ... by level.
const char *gsQualityLevelKey(int32_t level);

// The quality settings record.
struct gsQUALITY_SETTINGS {
  int32_t levels[gsQUALITY_LEVEL_COUNT] = {};
  int32_t adapterIndex = 0;
  int32_t windowMode = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t vulkan = 0;
  // The preset's "RenderPixelsTotal" (-1: the output's own mode), from which
  // the display mode is picked.
  int64_t renderPixelsTotal = -1;
};

// The adapter record fields a hardware policy reads.
struct gsADAPTER_INFO {
  dsSTRING description;  // the name the driver reports
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  int32_t vendorCode = 3;  // 0 NVIDIA, 1 AMD, 2 Intel, 3 other
  int32_t videoMemoryMb = 0;
};

// Driver types a policy answers.
constexpr int32_t gsDRIVER_D3D11 = 3;
constexpr int32_t gsDRIVER_VULKAN = 4;
constexpr int32_t gsDRIVER_AUTO = 5;

// Telemetry's two hardware records.
class gsHARDWARE_REPORT_SINK {
public:
  virtual ~gsHARDWARE_REPORT_SINK() = default;
  virtual void ReportGpu(const dsSTRING &name, const dsSTRING &normalized, int32_t score, int32_t gpuClass) = 0;
  virtual void ReportCpu(const dsSTRING &name, const dsSTRING &normalized, int32_t score, int32_t cpuClass) = 0;
};

/*
  gsHARDWARE_POLICY: what the game decides from the machine. The game installs
  one for as long as its application driver runs; the video, quality and
  telemetry code call it through gsGetHardwarePolicy and keep their own
  defaults when none is installed.
*/
class gsHARDWARE_POLICY {
public:
  virtual ~gsHARDWARE_POLICY() = default;
  virtual int32_t ChooseDriverType(const gsADAPTER_INFO &adapter) = 0;
  virtual void ApplyDefaultPreset(gsQUALITY_SETTINGS &settings, const gsADAPTER_INFO &adapter, int32_t output) = 0;
  virtual void OnHardwareInit() = 0;
  virtual int32_t GetSystemMemoryClass() = 0;
  // adapter null: no video driver, only the processor is reported.
  virtual void ReportHardware(const gsADAPTER_INFO *adapter, gsHARDWARE_REPORT_SINK &sink) = 0;
};
void gsSetHardwarePolicy(gsHARDWARE_POLICY *policy);
gsHARDWARE_POLICY *gsGetHardwarePolicy();
// Through the installed policy: gsDRIVER_AUTO, and no change, without one.
int32_t gsChooseDriverType(const gsADAPTER_INFO &adapter);
void gsApplyDefaultPreset(gsQUALITY_SETTINGS &settings, const gsADAPTER_INFO &adapter, int32_t output);

// Presets
// Sets the eight levels and the pixel count from the named preset of
// "QualityPresets"; false (settings unchanged, logged) when it is missing.
bool gsApplyNamedPreset(gsQUALITY_SETTINGS &settings, const char *name);
// The preset names sorted by their "order" values.
dsARRAY<dsSTRING> gsGetQualityPresetNames();
// The first preset (in that order) whose eight levels all equal the
// settings', or "Custom".
dsSTRING gsGetQualityPresetName(const gsQUALITY_SETTINGS &settings);
// current changed by the preset: "Auto" the hardware-chosen default, "Low",
// "Medium", "High" or "Ultra" that preset; any other name none.
gsQUALITY_SETTINGS gsGetQualityPreset(const char *name, const gsQUALITY_SETTINGS &current,
                                      const gsADAPTER_INFO &adapter, int32_t output);

// The current settings of the process.
const gsQUALITY_SETTINGS &gsGetQualitySettings();
// Copies the settings in; Apply also raises the settings-changed flag that
// the renderer takes (and clears) with gsTakeQualitySettingsChanged.
void gsSetQualitySettings(const gsQUALITY_SETTINGS &settings);
void gsApplyQualitySettings(const gsQUALITY_SETTINGS &settings);
bool gsTakeQualitySettingsChanged();

// The "QualityPresets" variable: preset name -> {"order", the eight level
// keys, "RenderPixelsTotal"}.
class apCFG_VAR_JSON;
namespace gsCfgVars {
extern apCFG_VAR_JSON QualityPresets;
}
// Keeps the variable registered (a static library may drop an unreferenced
// object file with its constructor).
void gsQualityRegisterCfgVars();
