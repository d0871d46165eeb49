// The script system's configuration variables with their compiled-in values
// (used only where the configuration documents in data/config name nothing).
// kvlRegisterCfgVars, called by the script system's start, keeps them in the
// registry and this file in every program that starts scripts.
#pragma once

#include "common/ap/config/ap_cfg_var.h"

// Compile modes of "KVL.Compiler.ConfigurationMode", in value order.
enum kvlCOMPILE_MODE : int32_t { kvlCOMPILE_DEBUG = 0, kvlCOMPILE_PROFILE = 1, kvlCOMPILE_RETAIL = 2 };

// Makes sure every variable below is registered; returns how many are.
int32_t kvlRegisterCfgVars();

namespace kvlCfgVars {
// Script source folders, searched in this order by module name.
extern apCFG_VAR_STRING Level_pathCommonKVL;
extern apCFG_VAR_STRING Level_pathKVL;
// Compiled-module caches: kept registered, nothing reads them yet.
extern apCFG_VAR_STRING Level_pathCommonKVLCache;
extern apCFG_VAR_STRING Level_pathKVLCache;
// "debug", "profile" or "retail", compared case-sensitively; any other text
// reads as debug. Written back as the name, so a stored value reads back the
// same.
extern apCFG_VAR_ENUM KVL_Compiler_ConfigurationMode;
// Debug information of the compiler: registered and configured.
extern apCFG_VAR_BOOL KVL_Compiler_DebugInfo_Enabled;
extern apCFG_VAR_INT KVL_Compiler_DebugInfo_MaxFilesCount;
extern apCFG_VAR_STRING KVL_Compiler_DebugInfo_OutputDirectory;
// kvlVAL slots of the main context's value stack.
extern apCFG_VAR_INT KVL_Runtime_StackSize;
// Object pools for hot script classes, and the pool size above which growth
// is reported (not refused).
extern apCFG_VAR_BOOL KVL_Runtime_Pools_Enabled;
extern apCFG_VAR_INT KVL_Runtime_Pools_MaxSize;
// Compiled modules come from the bundle instead of compiling sources.
extern apCFG_VAR_BOOL KVL_Loading_UseKVLBundle;
// The bucketed allocator (true) or the engine heap (false) for script memory.
extern apCFG_VAR_BOOL KVL_Memory_UseDefaultBucketedAllocator;
// Descriptions are read from their binary form.
extern apCFG_VAR_BOOL Preload_useBinaryDesc;
// The script entry point: module, class and the global variable of that class.
extern apCFG_VAR_STRING CONFIG_kvlEntryPointModuleName;
extern apCFG_VAR_STRING CONFIG_kvlEntryPointClassName;
extern apCFG_VAR_STRING CONFIG_kvlEntryPointVariableName;

// Registered with the script system's for modules that start after it.
// Collision queries take the shape-pair agents and collision input from the
// dispatch cache (true) or from the physics world itself.
extern apCFG_VAR_BOOL Havok_Physics_UseCachedCdt;
// The level's collision data is generated on a thread of its own.
extern apCFG_VAR_BOOL Preload_generateLevelCdtOnSeparateThread;
// Registered and configured; nothing reads it.
extern apCFG_VAR_BOOL Havok_Physics_UseRealtimeCdtTpl;
}  // namespace kvlCfgVars
