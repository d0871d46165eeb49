// The backend version text and the boolean script-value converter.
#include "common/ap/errors/ap_backend_version.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ds/ds_kvl_system.h"

dsSTRING apGetBackendVersion(const char *defaultText) {
  const dsSTRING &configured = apCfgVars::CONFIG_backendVersion.Get();
  if (!configured.IsEmpty()) return configured;
  return dsSTRING(defaultText ? defaultText : "");
}

kvlVAL kvlValueFromBool(const uint8_t *value) {
  kvlVAL result;
  result.tag = 2;
  result.value = *value;
  return result;
}
