// The description module's start-up step.
#include "engine/resources/desc/res_desc_module.h"

#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/table/res_desc_table.h"

bool resDescInit() {
  resDescRegisterCfgVars();
  resDescRegisterLoaders();
  return true;
}
