// The resource-loading variables of the project paths, with their
// compiled-in values (the documents carry the real folders).
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/scene/scn_scene_loaders.h"

namespace resLoadingCfgVars {
// name, compiled-in value, declared
// Folder path of the project's database (search root "database").
apCFG_VAR_STRING Level_pathDB("Level.pathDB", "", true);
// Folder path of the project's resources (root "resources").
apCFG_VAR_STRING Level_pathResources("Level.pathResources", "", true);
// Folder path of the common resources (root "resources_common").
apCFG_VAR_STRING Level_pathCommonResources("Level.pathCommonResources", "", true);
// Folder path of the textures (root "textures").
apCFG_VAR_STRING TexPath_Path("TexPath.Path", "", true);
// Folder path of the UI movies (root "gfx").
apCFG_VAR_STRING UI_GfxPath("UI.GfxPath", "", true);
// Array of {"type": "default" | "ignoreTpl", "paths": [folders]}: the folder
// plugins the file-name search scans at start-up; "<sandbox>" in a path
// stands for the sandbox folder.
apCFG_VAR_JSON fileSearch_cachedFsPlugins("fileSearch.cachedFsPlugins", true);
// Whether the packages are mounted and loaded at start-up and the disk queue
// works in pak mode. Off until a document turns it on (the documents do).
apCFG_VAR_BOOL Preload_usePaks("Preload.usePaks", false, true);
// Folder of the packages named by Preload.paks.
apCFG_VAR_STRING Preload_pathPaks("Preload.pathPaks", "", true);
// Array of {"name", "isBoot", "isInitial"}: the packages mounted at start-up.
apCFG_VAR_JSON Preload_paks("Preload.paks", true);
// Folder of the loading rules files ("loading.cfg", "kvl_entry_point.cfg").
apCFG_VAR_STRING Level_pathCommonConfig("Level.pathCommonConfig", "", true);
// With Preload.usePaks, a pack build: the level's list files come from the
// packages, never from loose files.
apCFG_VAR_BOOL Preload_useReleaseDscInPaks("Preload.useReleaseDscInPaks", false, true);
}  // namespace resLoadingCfgVars

int32_t resLoadingRegisterCfgVars() {
  using namespace resLoadingCfgVars;
  apCFG_VAR *const vars[] = {&Level_pathDB, &Level_pathResources, &Level_pathCommonResources,
                             &TexPath_Path, &UI_GfxPath,  &fileSearch_cachedFsPlugins,
                             &Preload_usePaks, &Preload_pathPaks, &Preload_paks, &Level_pathCommonConfig,
                             &Preload_useReleaseDscInPaks, &resSceneCfgVars::Preload_useMtlCache};
  int32_t registered = 0;
  for (apCFG_VAR *v : vars) registered += v->Register() ? 1 : 0;
  return registered;
}
