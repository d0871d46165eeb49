// The script system's configuration variables.
#include "kvl/runtime/config/kvl_cfg_vars.h"

#include "common/ap/config/ap_cfg_engine_vars.h"

namespace kvlCfgVars {
// name, compiled-in value
apCFG_VAR_STRING Level_pathCommonKVL("Level.pathCommonKVL", "");
apCFG_VAR_STRING Level_pathCommonKVLCache("Level.pathCommonKVLCache", "");
apCFG_VAR_STRING Level_pathKVL("Level.pathKVL", "");
apCFG_VAR_STRING Level_pathKVLCache("Level.pathKVLCache", "");
apCFG_VAR_ENUM KVL_Compiler_ConfigurationMode("KVL.Compiler.ConfigurationMode", apCfgKvlConfigurationModeNames, 3,
                                              kvlCOMPILE_DEBUG);
apCFG_VAR_BOOL KVL_Compiler_DebugInfo_Enabled("KVL.Compiler.DebugInfo.Enabled", false);
apCFG_VAR_INT KVL_Compiler_DebugInfo_MaxFilesCount("KVL.Compiler.DebugInfo.MaxFilesCount", 0);
apCFG_VAR_STRING KVL_Compiler_DebugInfo_OutputDirectory("KVL.Compiler.DebugInfo.OutputDirectory", "");
apCFG_VAR_INT KVL_Runtime_StackSize("KVL.Runtime.StackSize", 0);
apCFG_VAR_BOOL KVL_Runtime_Pools_Enabled("KVL.Runtime.Pools.Enabled", false);
apCFG_VAR_INT KVL_Runtime_Pools_MaxSize("KVL.Runtime.Pools.MaxSize", 0);
apCFG_VAR_BOOL KVL_Loading_UseKVLBundle("KVL.Loading.UseKVLBundle", false);
apCFG_VAR_BOOL KVL_Memory_UseDefaultBucketedAllocator("KVL.Memory.UseDefaultBucketedAllocator", false);
apCFG_VAR_BOOL Preload_useBinaryDesc("Preload.useBinaryDesc", false);
apCFG_VAR_STRING CONFIG_kvlEntryPointModuleName("CONFIG.kvlEntryPointModuleName", "");
apCFG_VAR_STRING CONFIG_kvlEntryPointClassName("CONFIG.kvlEntryPointClassName", "");
apCFG_VAR_STRING CONFIG_kvlEntryPointVariableName("CONFIG.kvlEntryPointVariableName", "");
apCFG_VAR_BOOL Havok_Physics_UseCachedCdt("Havok.Physics.UseCachedCdt", false);
apCFG_VAR_BOOL Preload_generateLevelCdtOnSeparateThread("Preload.generateLevelCdtOnSeparateThread", false);
apCFG_VAR_BOOL Havok_Physics_UseRealtimeCdtTpl("Havok.Physics.UseRealtimeCdtTpl", false);
}  // namespace kvlCfgVars

int32_t kvlRegisterCfgVars() {
  using namespace kvlCfgVars;
  apCFG_VAR *const vars[] = {&Level_pathCommonKVL,
                             &Level_pathCommonKVLCache,
                             &Level_pathKVL,
                             &Level_pathKVLCache,
                             &KVL_Compiler_ConfigurationMode,
                             &KVL_Compiler_DebugInfo_Enabled,
                             &KVL_Compiler_DebugInfo_MaxFilesCount,
                             &KVL_Compiler_DebugInfo_OutputDirectory,
                             &KVL_Runtime_StackSize,
                             &KVL_Runtime_Pools_Enabled,
                             &KVL_Runtime_Pools_MaxSize,
                             &KVL_Loading_UseKVLBundle,
                             &KVL_Memory_UseDefaultBucketedAllocator,
                             &Preload_useBinaryDesc,
                             &CONFIG_kvlEntryPointModuleName,
                             &CONFIG_kvlEntryPointClassName,
                             &CONFIG_kvlEntryPointVariableName,
                             &Havok_Physics_UseCachedCdt,
                             &Preload_generateLevelCdtOnSeparateThread,
                             &Havok_Physics_UseRealtimeCdtTpl};
  int32_t registered = 0;
  for (apCFG_VAR *v : vars) registered += v->Register() ? 1 : 0;
  return registered;
}
