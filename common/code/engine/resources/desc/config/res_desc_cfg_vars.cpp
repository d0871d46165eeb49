// The resource-loading variables with their compiled-in values.
#include "engine/resources/desc/config/res_desc_cfg_vars.h"

#include "common/ap/config/ap_cfg_engine_vars.h"

namespace resCfgVars {
// name, compiled-in value, declared
apCFG_VAR_BOOL CONFIG_disableTplLoadOnDemand("CONFIG.disableTplLoadOnDemand", false);
apCFG_VAR_BOOL Preload_useScenesBinaryDescs("Preload.useScenesBinaryDescs", false);
apCFG_VAR_BOOL Debug_DrawCounters("Debug.DrawCounters", false);
apCFG_VAR_STRING Level_pathScn("Level.pathScn", "");
apCFG_VAR_BOOL Video_generate_sdr_cache_db("Video.generate_sdr_cache_db", false);
apCFG_VAR_BOOL ResourceManager_EnableRes3("ResourceManager.EnableRes3", false);
apCFG_VAR_BOOL Preload_enableVertexBuffersMemorySharing("Preload.enableVertexBuffersMemorySharing", false);
apCFG_VAR_STRING CONFIG_mode("CONFIG.mode", "");
apCFG_VAR_BOOL EDITOR_isActive("EDITOR.isActive", false);
apCFG_VAR_STRING Level_pathCommonScn("Level.pathCommonScn", "");
apCFG_VAR_STRING Level_pathReflCubeLocalCache("Level.pathReflCubeLocalCache", "");
apCFG_VAR_BOOL Preload_useMtlCache("Preload.useMtlCache", false);
apCFG_VAR_ENUM Video_TAAlevel("Video.TAAlevel", apCfgTaaLevelNames, 3, 0);
apCFG_VAR_ENUM Video_TAAmenu("Video.TAAmenu", apCfgTaaLevelNames, 3, 0);
apCFG_VAR_BOOL Preload_useReleaseDscInPaks("Preload.useReleaseDscInPaks", false);
apCFG_VAR_STRING TexPath_commonMmlConfigFile("TexPath.commonMmlConfigFile", "all_levels.mml_cfg", true);
apCFG_VAR_BOOL CONFIG_disableTexturesLoadingHires("CONFIG.disableTexturesLoadingHires", false, true);
apCFG_VAR_BOOL Preload_useBaseTextures("Preload.useBaseTextures", false, true);
apCFG_VAR_BOOL Preload_usePctHeaders("Preload.usePctHeaders", false, true);
apCFG_VAR_STRING Animation_PathBank("Animation.PathBank", "", true);
apCFG_VAR_STRING Level_pathCommonConfig("Level.pathCommonConfig", "", true);
apCFG_VAR_INT Level_SceneDomainsReserveCount("Level.SceneDomainsReserveCount", 300, true);
apCFG_VAR_BOOL Debug_LoadFromDisk("Debug.LoadFromDisk", false);
apCFG_VAR_BOOL Preload_useBinaryDesc("Preload.useBinaryDesc", false);
apCFG_VAR_BOOL KVL_Loading_UseKVLBundle("KVL.Loading.UseKVLBundle", false);
}  // namespace resCfgVars

int32_t resDescRegisterCfgVars() {
  using namespace resCfgVars;
  apCFG_VAR *const vars[] = {
      &CONFIG_disableTplLoadOnDemand, &Preload_useScenesBinaryDescs, &Debug_DrawCounters, &Level_pathScn,
      &Video_generate_sdr_cache_db, &ResourceManager_EnableRes3, &Preload_enableVertexBuffersMemorySharing,
      &CONFIG_mode, &EDITOR_isActive, &Level_pathCommonScn, &Level_pathReflCubeLocalCache, &Preload_paks,
      &Preload_pathPaks, &Preload_useMtlCache, &Video_TAAlevel, &Video_TAAmenu, &Preload_useReleaseDscInPaks,
      &TexPath_commonMmlConfigFile, &CONFIG_disableTexturesLoadingHires, &Preload_usePaks, &Preload_useBaseTextures,
      &Preload_usePctHeaders, &Animation_PathBank, &fileSearch_cachedFsPlugins, &Level_pathCommonResources,
      &Level_pathDB, &Level_pathResources, &Level_pathCommonConfig, &Level_SceneDomainsReserveCount, &TexPath_Path,
      &UI_GfxPath, &Debug_LoadFromDisk, &Preload_useBinaryDesc, &KVL_Loading_UseKVLBundle, &apCfgVars::Level_pathPS,
      &apCfgVars::Level_pathCommonPS};
  int32_t registered = 0;
  for (apCFG_VAR *v : vars) registered += v->Register() ? 1 : 0;
  return registered;
}
