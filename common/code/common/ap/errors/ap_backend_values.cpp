// The backend version text.
#include "common/ap/errors/ap_backend_values.h"

#include "common/ap/config/ap_cfg_engine_vars.h"

dsSTRING apGetBackendVersion(const char *defaultText) {
  const dsSTRING &configured = apCfgVars::CONFIG_backendVersion.Get();
  return configured.IsEmpty() ? dsSTRING(defaultText) : configured;
}
