// The configuration variables of the engine's own settings: job managers and
// frame timing (section CONFIG), video, language, level, preload, debug,
// multiplayer, error and assert settings, and those of the platform, crash
// reporting and start-up. Their document defaults live in data/config; the
// values in ap_cfg_engine_vars.cpp, each with its meaning and unit, are the
// compiled-in ones, used only where the document has none. Which layer wins
// over which is said once, at the top of ap_config.h.
//
// The variables are static objects of one file: apCfgRegisterEngineVars, called
// from the platform's start-up, keeps that file in every program, so that the
// static library cannot drop their registration. A module that reads a key may
// declare its own object of the same key as well: both read the same value.
#pragma once

#include "common/ap/config/ap_cfg_var.h"

// Names of the enumerations the program declares, in value order.
extern const char *const apCfgVideoShowNames[3];        // Video.Show
extern const char *const apCfgTaaLevelNames[3];         // Video.TAAlevel, Video.TAAmenu
extern const char *const apCfgCompressionTypeNames[2];  // GalvorGlobals.compressionType
extern const char *const apCfgSoundOutputNames[3];      // Sound.Output
extern const char *const apCfgKvlConfigurationModeNames[3];  // KVL.Compiler.ConfigurationMode

// Makes sure every variable below is in the registry (creating it when needed)
// and keeps them in the program; returns how many are registered.
int32_t apCfgRegisterEngineVars();

namespace apCfgVars {

// CONFIG section: job managers, frame timing, telemetry and loading
extern apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchOptimized;
extern apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchUseExtraPriority;
extern apCFG_VAR_INT CONFIG_Threads_AnimHierBatchWorkersCountWithDllServer;
extern apCFG_VAR_INT CONFIG_Threads_BatchTaskWorkersCount;
extern apCFG_VAR_INT CONFIG_Threads_BoostedEngineAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_BoostedEnginePriority;
extern apCFG_VAR_INT CONFIG_Threads_BoostedMainAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_BoostedMainPriority;
extern apCFG_VAR_INT CONFIG_Threads_DebugProcessAffinity;
extern apCFG_VAR_INT CONFIG_Threads_EngineAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_EngineAffinityMaskWithDllServer;
extern apCFG_VAR_INT CONFIG_Threads_EngineExtraPriority;
extern apCFG_VAR_INT CONFIG_Threads_EnginePriority;
extern apCFG_VAR_INT CONFIG_Threads_EngineWorkersCount;
extern apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTPriority;
extern apCFG_VAR_INT CONFIG_Threads_MainAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_MiscAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_MiscWorkersCount;
extern apCFG_VAR_INT CONFIG_Threads_RenderAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMask;
extern apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMaskWithDllServer;
extern apCFG_VAR_INT CONFIG_StartRenderFrameNmb;
extern apCFG_VAR_FLOAT CONFIG_animFixedFpsScale;
extern apCFG_VAR_BOOL CONFIG_enableFpsJumpsSmooth;
extern apCFG_VAR_BOOL CONFIG_enableFpsSmooth;
extern apCFG_VAR_FLOAT CONFIG_fpsJumpsSmoothThreshold;
extern apCFG_VAR_FLOAT CONFIG_maxFpsValueMinimized;
extern apCFG_VAR_BOOL CONFIG_isUpdateWhileMinimized;
extern apCFG_VAR_BOOL CONFIG_isUpdateWhenInactive;
extern apCFG_VAR_STRING CONFIG_backendVersion;
extern apCFG_VAR_INT CONFIG_BiFpsBucketSize;
extern apCFG_VAR_BOOL CONFIG_EnableBiReport;
extern apCFG_VAR_BOOL CONFIG_EnableBiReportMTInit;
extern apCFG_VAR_INT CONFIG_FullscreenVideoTextureHeight;
extern apCFG_VAR_INT CONFIG_FullscreenVideoTextureWidth;
extern apCFG_VAR_BOOL CONFIG_LimitThreadAffinityLettingMayaRun;
extern apCFG_VAR_STRING CONFIG_PathToVIDEO;
extern apCFG_VAR_BOOL CONFIG_SyncTplOnDemandLoad;
extern apCFG_VAR_BOOL CONFIG_disableTexturesLoadOnDemand;
extern apCFG_VAR_BOOL CONFIG_disableTexturesStreaming;
extern apCFG_VAR_BOOL CONFIG_enableVideoPlayerDuringLoading;
extern apCFG_VAR_STRING CONFIG_kvlEntryPointModuleResource;
extern apCFG_VAR_BOOL CONFIG_pages_LoadSave;
extern apCFG_VAR_BOOL CONFIG_pages_LoadSaveLite;
extern apCFG_VAR_BOOL CONFIG_pages_Scale;
extern apCFG_VAR_BOOL CONFIG_pages_Stats;
extern apCFG_VAR_BOOL CONFIG_pages_Video;

// Video, language, subtitles, profile, level, preload, debug, multiplayer, resources, errors and asserts
extern apCFG_VAR_STRING Video_CPU;
extern apCFG_VAR_STRING Video_GPU;
extern apCFG_VAR_STRING Video_ScaleCompName;
extern apCFG_VAR_ENUM Video_Show;
extern apCFG_VAR_INT Video_MinWidth;
extern apCFG_VAR_INT Video_MinHeight;
extern apCFG_VAR_FLOAT_ARRAY Video_AspectList;
extern apCFG_VAR_JSON Language;
extern apCFG_VAR_STRING Language_Default;
extern apCFG_VAR_STRING Language_DefaultShort;
extern apCFG_VAR_STRING Language_stringsPath;
extern apCFG_VAR_STRING Subtitles_basePath;
extern apCFG_VAR_STRING_ARRAY Subtitles_languagePath;
extern apCFG_VAR_STRING Profile_Folder;
extern apCFG_VAR_STRING Profile_Name;
extern apCFG_VAR_STRING Level_MainMenuLevelName;
extern apCFG_VAR_STRING Level_pathPresetsPS;
extern apCFG_VAR_BOOL Preload_useLsa;
extern apCFG_VAR_BOOL Preload_localShadersOnGameDrive;
extern apCFG_VAR_BOOL Preload_enableVertexBuffersMerge;
extern apCFG_VAR_STRING Debug_ScrShotPath;
extern apCFG_VAR_STRING Debug_DscFileName;
extern apCFG_VAR_STRING Debug_DscFileNameServer;
extern apCFG_VAR_BOOL Debug_DravoResSystem;
extern apCFG_VAR_BOOL Multiplayer_IsDedicatedServer;
extern apCFG_VAR_BOOL Multiplayer_IsDedicatedServer_Engine;
extern apCFG_VAR_BOOL Multiplayer_IsServerScene;
extern apCFG_VAR_JSON ResourceManager_Scopes;
extern apCFG_VAR_BOOL ShowErrors_SkinkErrorHandler;
extern apCFG_VAR_BOOL Asserts_Veltrix_RunAutomaticallyOnError;
extern apCFG_VAR_INT Asserts_Veltrix_AutomaticAttachingTimeoutInMs;

// Platform, crash reporting and start-up (all declared)
extern apCFG_VAR_BOOL CONFIG_useJsonBrands;
extern apCFG_VAR_STRING CONFIG_benchmarkLevel;
extern apCFG_VAR_STRING CONFIG_levelName;
extern apCFG_VAR_STRING CONFIG_parent_hwnd;
extern apCFG_VAR_BOOL CONFIG_editor;
extern apCFG_VAR_BOOL CONFIG_isDemo;
extern apCFG_VAR_BOOL CONFIG_isLowResParticles;
extern apCFG_VAR_BOOL CONFIG_isLowViolence;
extern apCFG_VAR_STRING_ARRAY Telemetry_AdditionalCrashDumpFiles;
extern apCFG_VAR_STRING_ARRAY Telemetry_AdditionalSandboxCrashDumpFiles;
extern apCFG_VAR_BOOL Telemetry_GenerateResourceName;
extern apCFG_VAR_STRING Telemetry_Path;
extern apCFG_VAR_STRING Debug_BuildInfoFile;
extern apCFG_VAR_BOOL Debug_CrashCommentRequired;
extern apCFG_VAR_BOOL Debug_AutomationMode;
extern apCFG_VAR_STRING Debug_LaunchMode;
extern apCFG_VAR_BOOL Debug_SendCrashImmediately;
extern apCFG_VAR_BOOL Asserts_enableAssertCallstackLogging;
extern apCFG_VAR_BOOL Asserts_enableAssertLogging;
extern apCFG_VAR_BOOL Asserts_isOffStrongAssert;
extern apCFG_VAR_STRING_ARRAY Asserts_loggersToUseInAssertLogging;
extern apCFG_VAR_BOOL ShowErrors_DontSendCrashDump;
extern apCFG_VAR_STRING ShowErrors_DumpFileName;
extern apCFG_VAR_STRING ShowErrors_MorvetResourceInfoPath;
extern apCFG_VAR_BOOL ShowErrors_AssertCallstackOnDemand;
extern apCFG_VAR_BOOL ShowErrors_CrashHandlerSilentMode;
extern apCFG_VAR_INT ShowErrors_DumpMode;
extern apCFG_VAR_JSON Log;
extern apCFG_VAR_BOOL Log_crashOnInvalidLogFormat;
extern apCFG_VAR_INT Log_logMaxMsgsBeforeUpdate;
extern apCFG_VAR_STRING Language_Language;
extern apCFG_VAR_STRING Language_LangShort;
extern apCFG_VAR_STRING Language_StartupLocaleName;
extern apCFG_VAR_STRING_ARRAY Language_ForbiddenLocaleNames;
extern apCFG_VAR_STRING Level_File;
extern apCFG_VAR_STRING Level_pathCommonPS;
extern apCFG_VAR_STRING Level_pathPS;
extern apCFG_VAR_BOOL sandbox_disable;
extern apCFG_VAR_STRING sandbox_name;
extern apCFG_VAR_STRING sandbox_rootPath;
extern apCFG_VAR_INT sandbox_version;
extern apCFG_VAR_STRING GAME_CONFIG_gameMode;
extern apCFG_VAR_STRING GAME_CONFIG_serverIP;
extern apCFG_VAR_STRING Multiplayer_DllServerRunMode;
extern apCFG_VAR_BOOL GalvorGlobals_deltaCompressionEnable;

}  // namespace apCfgVars
