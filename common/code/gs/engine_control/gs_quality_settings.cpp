// Quality presets from the configuration, the current settings and the
// installed hardware policy.
#include "gs/engine_control/gs_quality_settings.h"

#include <cstring>

#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_sort.h"

namespace gsCfgVars {
apCFG_VAR_JSON QualityPresets("QualityPresets");
}

namespace {

using gsCfgVars::QualityPresets;

gsHARDWARE_POLICY *g_policy = nullptr;
gsQUALITY_SETTINGS g_current;
bool g_changed = false;

const char *const kLevelKeys[gsQUALITY_LEVEL_COUNT] = {
    "TexturesQuality", "TexturesFiltering",  "LightingQuality", "EffectsQuality",
    "DetailsQuality",  "PostprocessQuality", "ShadowsQuality",  "AntialiasingQuality",
};

struct NAMED_ORDER {
  dsSTRING name;
  int32_t order;
};

}  // namespace

const char *gsQualityLevelKey(int32_t level) {
  return level >= 0 && level < gsQUALITY_LEVEL_COUNT ? kLevelKeys[level] : "";
}

void gsSetHardwarePolicy(gsHARDWARE_POLICY *policy) { g_policy = policy; }
gsHARDWARE_POLICY *gsGetHardwarePolicy() { return g_policy; }

int32_t gsChooseDriverType(const gsADAPTER_INFO &adapter) {
  return g_policy ? g_policy->ChooseDriverType(adapter) : gsDRIVER_AUTO;
}

void gsApplyDefaultPreset(gsQUALITY_SETTINGS &settings, const gsADAPTER_INFO &adapter, int32_t output) {
  if (g_policy) g_policy->ApplyDefaultPreset(settings, adapter, output);
}

bool gsApplyNamedPreset(gsQUALITY_SETTINGS &settings, const char *name) {
  dsJSON preset = QualityPresets.Get().Get(name ? name : "");
  if (preset.IsNull() || preset.GetKind() != dsJSON_OBJECT) {
    apLOG(apLOG_LEVEL_WARNING, "engine/startup", "No quality preset named '%s'", name ? name : "");
    return false;
  }
  for (int32_t i = 0; i < gsQUALITY_LEVEL_COUNT; ++i) {
    int32_t value = 0;
    if (preset.Get(kLevelKeys[i]).TryGetInt(value)) settings.levels[i] = value;
  }
  int64_t pixels = -1;
  if (preset.Get("RenderPixelsTotal").TryGetInt64(pixels)) settings.renderPixelsTotal = pixels;
  return true;
}

dsARRAY<dsSTRING> gsGetQualityPresetNames() {
  dsARRAY<NAMED_ORDER> presets;
  for (dsJSON_ITERATOR it(QualityPresets.Get()); !it.IsEnd(); it.Next()) {
    int32_t order = 0;
    it.Value().Get("order").TryGetInt(order);
    presets.Add(NAMED_ORDER{it.Key(), order});
  }
  dsSort(presets.begin(), presets.end(), [](const NAMED_ORDER &a, const NAMED_ORDER &b) {
    return a.order < b.order || (a.order == b.order && dsSTRING::CompareText(a.name.CStr(), b.name.CStr()) < 0);
  });
  dsARRAY<dsSTRING> names;
  for (const NAMED_ORDER &p : presets) names.Add(p.name);
  return names;
}

dsSTRING gsGetQualityPresetName(const gsQUALITY_SETTINGS &settings) {
  for (const dsSTRING &name : gsGetQualityPresetNames()) {
    gsQUALITY_SETTINGS preset = settings;
    if (!gsApplyNamedPreset(preset, name.CStr())) continue;
    if (std::memcmp(preset.levels, settings.levels, sizeof(settings.levels)) == 0) return name;
  }
  return dsSTRING("Custom");
}

gsQUALITY_SETTINGS gsGetQualityPreset(const char *name, const gsQUALITY_SETTINGS &current,
                                      const gsADAPTER_INFO &adapter, int32_t output) {
  gsQUALITY_SETTINGS settings = current;
  const char *n = name ? name : "";
  if (std::strcmp(n, "Auto") == 0) {
    gsApplyDefaultPreset(settings, adapter, output);
  } else {
    for (const char *named : {"Ultra", "High", "Medium", "Low"})
      if (std::strcmp(n, named) == 0) gsApplyNamedPreset(settings, named);
  }
  return settings;
}

const gsQUALITY_SETTINGS &gsGetQualitySettings() { return g_current; }
void gsSetQualitySettings(const gsQUALITY_SETTINGS &settings) { g_current = settings; }
void gsApplyQualitySettings(const gsQUALITY_SETTINGS &settings) {
  g_current = settings;
  g_changed = true;
}
bool gsTakeQualitySettingsChanged() {
  bool changed = g_changed;
  g_changed = false;
  return changed;
}

void gsQualityRegisterCfgVars() { QualityPresets.Register(); }
