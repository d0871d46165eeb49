// The configuration variables of resource loading: where resources come
// from (packages or loose files), binary or text descriptions, the folders of
// scenes, property sheets, databases, textures and UI movies, and a few
// switches of neighbouring modules registered in the same place. Their
// document defaults live in data/config; the values here are the compiled-in
// ones. "Level.pathPS" and "Level.pathCommonPS" are the platform's
// (apCfgVars), and the project-path and package variables are the loading
// module's (resLoadingCfgVars): each is declared once, named here too.
#pragma once

#include "common/ap/config/ap_cfg_var.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"

// Keeps every variable below in the program and registered; returns how many
// are registered.
int32_t resDescRegisterCfgVars();

namespace resCfgVars {
extern apCFG_VAR_BOOL CONFIG_disableTplLoadOnDemand;
extern apCFG_VAR_BOOL Preload_useScenesBinaryDescs;
extern apCFG_VAR_BOOL Debug_DrawCounters;
extern apCFG_VAR_STRING Level_pathScn;
extern apCFG_VAR_BOOL Video_generate_sdr_cache_db;
extern apCFG_VAR_BOOL ResourceManager_EnableRes3;
extern apCFG_VAR_BOOL Preload_enableVertexBuffersMemorySharing;
extern apCFG_VAR_STRING CONFIG_mode;
extern apCFG_VAR_BOOL EDITOR_isActive;
extern apCFG_VAR_STRING Level_pathCommonScn;
extern apCFG_VAR_STRING Level_pathReflCubeLocalCache;
inline apCFG_VAR_JSON &Preload_paks = resLoadingCfgVars::Preload_paks;
inline apCFG_VAR_STRING &Preload_pathPaks = resLoadingCfgVars::Preload_pathPaks;
extern apCFG_VAR_BOOL Preload_useMtlCache;
extern apCFG_VAR_ENUM Video_TAAlevel;  // "disabled", "TAA", "TAA2F"; anything else is 0
extern apCFG_VAR_ENUM Video_TAAmenu;
extern apCFG_VAR_BOOL Preload_useReleaseDscInPaks;
extern apCFG_VAR_STRING TexPath_commonMmlConfigFile;
extern apCFG_VAR_BOOL CONFIG_disableTexturesLoadingHires;
inline apCFG_VAR_BOOL &Preload_usePaks = resLoadingCfgVars::Preload_usePaks;
extern apCFG_VAR_BOOL Preload_useBaseTextures;
extern apCFG_VAR_BOOL Preload_usePctHeaders;
extern apCFG_VAR_STRING Animation_PathBank;
inline apCFG_VAR_JSON &fileSearch_cachedFsPlugins = resLoadingCfgVars::fileSearch_cachedFsPlugins;
inline apCFG_VAR_STRING &Level_pathCommonResources = resLoadingCfgVars::Level_pathCommonResources;
inline apCFG_VAR_STRING &Level_pathDB = resLoadingCfgVars::Level_pathDB;
inline apCFG_VAR_STRING &Level_pathResources = resLoadingCfgVars::Level_pathResources;
extern apCFG_VAR_STRING Level_pathCommonConfig;
extern apCFG_VAR_INT Level_SceneDomainsReserveCount;
inline apCFG_VAR_STRING &TexPath_Path = resLoadingCfgVars::TexPath_Path;
inline apCFG_VAR_STRING &UI_GfxPath = resLoadingCfgVars::UI_GfxPath;
extern apCFG_VAR_BOOL Debug_LoadFromDisk;
// Whether the "bindsc" table or the brand texts supply the descriptions.
extern apCFG_VAR_BOOL Preload_useBinaryDesc;
// Script classes come from the compiled bundle, not from source modules.
extern apCFG_VAR_BOOL KVL_Loading_UseKVLBundle;
}  // namespace resCfgVars
