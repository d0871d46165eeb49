// Reading the package list of the configuration.
#include "engine/resources/loading/pak/res_pak_settings.h"

#include "common/ds/ds_json.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"

namespace {

// A member's truth value: a missing or null member is false, a number is
// true when it is not zero.
bool Truth(const dsJSON &object, const char *key) {
  dsJSON v = object.Get(key);
  bool on = false;
  return !v.IsNull() && v.TryGetBool(on) && on;
}

}  // namespace

bool resReadPakListSettings(const dsSTRING &path, const dsJSON &paks, resPAK_LIST_SETTINGS &settings) {
  settings.path = path;
  if (paks.GetKind() != dsJSON_ARRAY) return false;
  for (int32_t i = 0; i < paks.Size(); ++i) {
    dsJSON element = paks.At(i);
    if (element.GetKind() != dsJSON_OBJECT) return false;
    dsJSON name = element.Get("name");
    if (name.GetKind() != dsJSON_STRING) return false;
    if (Truth(element, "isInitial"))
      settings.initial.Add(name.GetString());
    else if (Truth(element, "isBoot"))
      settings.boot.Add(name.GetString());
    else
      settings.other.Add(name.GetString());
  }
  return true;
}

bool resGetPakListSettings(resPAK_LIST_SETTINGS &settings) {
  return resReadPakListSettings(resLoadingCfgVars::Preload_pathPaks.Get(), resLoadingCfgVars::Preload_paks.Get(),
                                settings);
}
