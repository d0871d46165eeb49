// The configuration variables the project paths read that the platform does
// not declare: the database, texture, UI and resource folders, the list
// of cached folder plugins of the file-name search, and the packages mounted
// at start-up. Their document defaults
// live in data/config; the values here are the compiled-in ones. Another
// module may declare an object of the same key as well: both read one value.
// The platform's own variables (Level.pathPS, Level.pathCommonPS,
// Language.stringsPath, CONFIG.PathToVIDEO, Debug.DscFileName...) are read
// through apCfgVars.
#pragma once

#include <cstdint>

#include "common/ap/config/ap_cfg_var.h"

// Makes sure every variable below is in the registry (a registry made again
// after a shutdown gets them back); returns how many are registered.
int32_t resLoadingRegisterCfgVars();

namespace resLoadingCfgVars {
extern apCFG_VAR_STRING Level_pathDB;
extern apCFG_VAR_STRING Level_pathResources;
extern apCFG_VAR_STRING Level_pathCommonResources;
extern apCFG_VAR_STRING TexPath_Path;
extern apCFG_VAR_STRING UI_GfxPath;
extern apCFG_VAR_JSON fileSearch_cachedFsPlugins;
extern apCFG_VAR_BOOL Preload_usePaks;
extern apCFG_VAR_STRING Preload_pathPaks;
extern apCFG_VAR_JSON Preload_paks;
extern apCFG_VAR_STRING Level_pathCommonConfig;
extern apCFG_VAR_BOOL Preload_useReleaseDscInPaks;
}  // namespace resLoadingCfgVars
