// The engine's own configuration variables, registered in table order when
// this file's statics are built.
#include "common/ap/config/ap_cfg_engine_vars.h"

const char *const apCfgVideoShowNames[3] = {"never", "always", "on_shift"};
const char *const apCfgTaaLevelNames[3] = {"disabled", "TAA", "TAA2F"};
const char *const apCfgCompressionTypeNames[2] = {"none", "lz4_dict"};
const char *const apCfgSoundOutputNames[3] = {"stereo", "5point1", "7point1"};
const char *const apCfgKvlConfigurationModeNames[3] = {"debug", "profile", "retail"};

namespace apCfgVars {

// CONFIG section: job managers, frame timing, telemetry and loading
apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchOptimized("CONFIG.Threads.AnimHierBatchOptimized", false);
apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchUseExtraPriority("CONFIG.Threads.AnimHierBatchUseExtraPriority", false);
apCFG_VAR_INT CONFIG_Threads_AnimHierBatchWorkersCountWithDllServer("CONFIG.Threads.AnimHierBatchWorkersCountWithDllServer", 0);
apCFG_VAR_INT CONFIG_Threads_BatchTaskWorkersCount("CONFIG.Threads.BatchTaskWorkersCount", 0);
apCFG_VAR_INT CONFIG_Threads_BoostedEngineAffinityMask("CONFIG.Threads.BoostedEngineAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_BoostedEnginePriority("CONFIG.Threads.BoostedEnginePriority", 0);
apCFG_VAR_INT CONFIG_Threads_BoostedMainAffinityMask("CONFIG.Threads.BoostedMainAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_BoostedMainPriority("CONFIG.Threads.BoostedMainPriority", 0);
apCFG_VAR_INT CONFIG_Threads_DebugProcessAffinity("CONFIG.Threads.DebugProcessAffinity", 0);
apCFG_VAR_INT CONFIG_Threads_EngineAffinityMask("CONFIG.Threads.EngineAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_EngineAffinityMaskWithDllServer("CONFIG.Threads.EngineAffinityMaskWithDllServer", 0);
apCFG_VAR_INT CONFIG_Threads_EngineExtraPriority("CONFIG.Threads.EngineExtraPriority", 0);
apCFG_VAR_INT CONFIG_Threads_EnginePriority("CONFIG.Threads.EnginePriority", 0);
apCFG_VAR_INT CONFIG_Threads_EngineWorkersCount("CONFIG.Threads.EngineWorkersCount", 0);
apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTAffinityMask("CONFIG.Threads.LevelLoadingMTAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTPriority("CONFIG.Threads.LevelLoadingMTPriority", 0);
apCFG_VAR_INT CONFIG_Threads_MainAffinityMask("CONFIG.Threads.MainAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_MiscAffinityMask("CONFIG.Threads.MiscAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_MiscWorkersCount("CONFIG.Threads.MiscWorkersCount", 0);
apCFG_VAR_INT CONFIG_Threads_RenderAffinityMask("CONFIG.Threads.RenderAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMask("CONFIG.Threads.RenderMTAffinityMask", 0);
apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMaskWithDllServer("CONFIG.Threads.RenderMTAffinityMaskWithDllServer", 0);
apCFG_VAR_INT CONFIG_StartRenderFrameNmb("CONFIG.StartRenderFrameNmb", 0);
apCFG_VAR_FLOAT CONFIG_animFixedFpsScale("CONFIG.animFixedFpsScale", 0.0f);
apCFG_VAR_BOOL CONFIG_enableFpsJumpsSmooth("CONFIG.enableFpsJumpsSmooth", false);
apCFG_VAR_BOOL CONFIG_enableFpsSmooth("CONFIG.enableFpsSmooth", false);
apCFG_VAR_FLOAT CONFIG_fpsJumpsSmoothThreshold("CONFIG.fpsJumpsSmoothThreshold", 0.0f);
apCFG_VAR_FLOAT CONFIG_maxFpsValueMinimized("CONFIG.maxFpsValueMinimized", 0.0f);
apCFG_VAR_BOOL CONFIG_isUpdateWhileMinimized("CONFIG.isUpdateWhileMinimized", false);
apCFG_VAR_BOOL CONFIG_isUpdateWhenInactive("CONFIG.isUpdateWhenInactive", false);
apCFG_VAR_STRING CONFIG_backendVersion("CONFIG.backendVersion", "");
apCFG_VAR_INT CONFIG_BiFpsBucketSize("CONFIG.BiFpsBucketSize", 0);
apCFG_VAR_BOOL CONFIG_EnableBiReport("CONFIG.EnableBiReport", false);
apCFG_VAR_BOOL CONFIG_EnableBiReportMTInit("CONFIG.EnableBiReportMTInit", false);
apCFG_VAR_INT CONFIG_FullscreenVideoTextureHeight("CONFIG.FullscreenVideoTextureHeight", 0);
apCFG_VAR_INT CONFIG_FullscreenVideoTextureWidth("CONFIG.FullscreenVideoTextureWidth", 0);
apCFG_VAR_BOOL CONFIG_LimitThreadAffinityLettingMayaRun("CONFIG.LimitThreadAffinityLettingMayaRun", false);
apCFG_VAR_STRING CONFIG_PathToVIDEO("CONFIG.PathToVIDEO", "", true);
apCFG_VAR_BOOL CONFIG_SyncTplOnDemandLoad("CONFIG.SyncTplOnDemandLoad", false);
apCFG_VAR_BOOL CONFIG_disableTexturesLoadOnDemand("CONFIG.disableTexturesLoadOnDemand", false);
apCFG_VAR_BOOL CONFIG_disableTexturesStreaming("CONFIG.disableTexturesStreaming", false);
apCFG_VAR_BOOL CONFIG_enableVideoPlayerDuringLoading("CONFIG.enableVideoPlayerDuringLoading", false);
apCFG_VAR_STRING CONFIG_kvlEntryPointModuleResource("CONFIG.kvlEntryPointModuleResource", "");
apCFG_VAR_BOOL CONFIG_pages_LoadSave("CONFIG.pages.LoadSave", false);
apCFG_VAR_BOOL CONFIG_pages_LoadSaveLite("CONFIG.pages.LoadSaveLite", false);
apCFG_VAR_BOOL CONFIG_pages_Scale("CONFIG.pages.Scale", false);
apCFG_VAR_BOOL CONFIG_pages_Stats("CONFIG.pages.Stats", false);
apCFG_VAR_BOOL CONFIG_pages_Video("CONFIG.pages.Video", false);

// Video, language, subtitles, profile, level, preload, debug, multiplayer, resources, errors and asserts
apCFG_VAR_STRING Video_CPU("Video.CPU", "");
apCFG_VAR_STRING Video_GPU("Video.GPU", "");
apCFG_VAR_STRING Video_ScaleCompName("Video.ScaleCompName", "");
apCFG_VAR_ENUM Video_Show("Video.Show", apCfgVideoShowNames, 3, 0);
apCFG_VAR_INT Video_MinWidth("Video.MinWidth", 0);
apCFG_VAR_INT Video_MinHeight("Video.MinHeight", 0);
apCFG_VAR_JSON Language("Language");
apCFG_VAR_STRING Language_Default("Language.Default", "");
apCFG_VAR_STRING Language_DefaultShort("Language.DefaultShort", "");
apCFG_VAR_STRING Language_stringsPath("Language.stringsPath", "", true);
apCFG_VAR_STRING Subtitles_basePath("Subtitles.basePath", "");
apCFG_VAR_STRING_ARRAY Subtitles_languagePath("Subtitles.languagePath", {});
apCFG_VAR_STRING Profile_Folder("Profile.Folder", "");
apCFG_VAR_STRING Profile_Name("Profile.Name", "");
apCFG_VAR_STRING Level_MainMenuLevelName("Level.MainMenuLevelName", "");
apCFG_VAR_STRING Level_pathPresetsPS("Level.pathPresetsPS", "");
apCFG_VAR_BOOL Preload_useLsa("Preload.useLsa", false);
apCFG_VAR_BOOL Preload_localShadersOnGameDrive("Preload.localShadersOnGameDrive", false);
apCFG_VAR_BOOL Preload_enableVertexBuffersMerge("Preload.enableVertexBuffersMerge", false, true);
apCFG_VAR_STRING Debug_ScrShotPath("Debug.ScrShotPath", "");
apCFG_VAR_STRING Debug_DscFileName("Debug.DscFileName", "", true);
apCFG_VAR_STRING Debug_DscFileNameServer("Debug.DscFileNameServer", "", true);
apCFG_VAR_BOOL Debug_DravoResSystem("Debug.DravoResSystem", false, true);
apCFG_VAR_BOOL Multiplayer_IsDedicatedServer("Multiplayer.IsDedicatedServer", false, true);
apCFG_VAR_BOOL Multiplayer_IsDedicatedServer_Engine("Multiplayer.IsDedicatedServer", false);
apCFG_VAR_BOOL Multiplayer_IsServerScene("Multiplayer.IsServerScene", false, true);
apCFG_VAR_JSON ResourceManager_Scopes("ResourceManager.Scopes");
apCFG_VAR_BOOL ShowErrors_SkinkErrorHandler("ShowErrors.SkinkErrorHandler", false);
apCFG_VAR_BOOL Asserts_Veltrix_RunAutomaticallyOnError("Asserts.Veltrix.RunAutomaticallyOnError", false);
apCFG_VAR_INT Asserts_Veltrix_AutomaticAttachingTimeoutInMs("Asserts.Veltrix.AutomaticAttachingTimeoutInMs", 0);

// Platform, crash reporting and start-up (all declared)
apCFG_VAR_BOOL CONFIG_useJsonBrands("CONFIG.useJsonBrands", false, true);
apCFG_VAR_STRING CONFIG_benchmarkLevel("CONFIG.benchmarkLevel", "", true);
apCFG_VAR_STRING CONFIG_levelName("CONFIG.levelName", "", true);
apCFG_VAR_STRING CONFIG_parent_hwnd("CONFIG.parent_hwnd", "", true);
apCFG_VAR_BOOL CONFIG_editor("CONFIG.editor", false, true);
apCFG_VAR_BOOL CONFIG_isDemo("CONFIG.isDemo", false, true);
apCFG_VAR_BOOL CONFIG_isLowResParticles("CONFIG.isLowResParticles", false, true);
apCFG_VAR_BOOL CONFIG_isLowViolence("CONFIG.isLowViolence", false, true);
apCFG_VAR_STRING_ARRAY Telemetry_AdditionalCrashDumpFiles("Telemetry.AdditionalCrashDumpFiles", {}, true);
apCFG_VAR_STRING_ARRAY Telemetry_AdditionalSandboxCrashDumpFiles("Telemetry.AdditionalSandboxCrashDumpFiles", {}, true);
apCFG_VAR_BOOL Telemetry_GenerateResourceName("Telemetry.GenerateResourceName", false, true);
apCFG_VAR_STRING Telemetry_Path("Telemetry.Path", "c:\\telemetry", true);
apCFG_VAR_STRING Debug_BuildInfoFile("Debug.BuildInfoFile", "", true);
apCFG_VAR_BOOL Debug_CrashCommentRequired("Debug.CrashCommentRequired", false, true);
apCFG_VAR_BOOL Debug_AutomationMode("Debug.AutomationMode", false, true);
apCFG_VAR_STRING Debug_LaunchMode("Debug.LaunchMode", "", true);
apCFG_VAR_BOOL Debug_SendCrashImmediately("Debug.SendCrashImmediately", false, true);
apCFG_VAR_BOOL Asserts_enableAssertCallstackLogging("Asserts.enableAssertCallstackLogging", false, true);
apCFG_VAR_BOOL Asserts_enableAssertLogging("Asserts.enableAssertLogging", false, true);
apCFG_VAR_BOOL Asserts_isOffStrongAssert("Asserts.isOffStrongAssert", false, true);
apCFG_VAR_STRING_ARRAY Asserts_loggersToUseInAssertLogging("Asserts.loggersToUseInAssertLogging", {""}, true);
apCFG_VAR_BOOL ShowErrors_DontSendCrashDump("ShowErrors.DontSendCrashDump", false, true);
apCFG_VAR_STRING ShowErrors_DumpFileName("ShowErrors.DumpFileName", "dump.dmp", true);
apCFG_VAR_STRING ShowErrors_MorvetResourceInfoPath("ShowErrors.MorvetResourceInfoPath", "http://morvet.internal/morvet/general/resource_info", true);
apCFG_VAR_BOOL ShowErrors_AssertCallstackOnDemand("ShowErrors.AssertCallstackOnDemand", true, true);
apCFG_VAR_BOOL ShowErrors_CrashHandlerSilentMode("ShowErrors.CrashHandlerSilentMode", false, true);
apCFG_VAR_INT ShowErrors_DumpMode("ShowErrors.DumpMode", 1, true);
apCFG_VAR_JSON Log("Log", true);
apCFG_VAR_BOOL Log_crashOnInvalidLogFormat("Log.crashOnInvalidLogFormat", false, true);
apCFG_VAR_INT Log_logMaxMsgsBeforeUpdate("Log.logMaxMsgsBeforeUpdate", 1000, true);
apCFG_VAR_STRING Language_Language("Language.Language", "english", true);
apCFG_VAR_STRING Language_LangShort("Language.LangShort", "en", true);
apCFG_VAR_STRING Language_StartupLocaleName("Language.StartupLocaleName", "en-US", true);
apCFG_VAR_STRING_ARRAY Language_ForbiddenLocaleNames("Language.ForbiddenLocaleNames", {""}, true);
apCFG_VAR_STRING Level_File("Level.File", "", true);
apCFG_VAR_STRING Level_pathCommonPS("Level.pathCommonPS", "", true);
apCFG_VAR_STRING Level_pathPS("Level.pathPS", "", true);
apCFG_VAR_BOOL sandbox_disable("sandbox.disable", false, true);
apCFG_VAR_STRING sandbox_name("sandbox.name", "default", true);
apCFG_VAR_STRING sandbox_rootPath("sandbox.rootPath", ".", true);
apCFG_VAR_INT sandbox_version("sandbox.version", 0, true);
apCFG_VAR_STRING GAME_CONFIG_gameMode("GAME_CONFIG.gameMode", "", true);
apCFG_VAR_STRING GAME_CONFIG_serverIP("GAME_CONFIG.serverIP", "", true);
apCFG_VAR_STRING Multiplayer_DllServerRunMode("Multiplayer.DllServerRunMode", "", true);
apCFG_VAR_BOOL GalvorGlobals_deltaCompressionEnable("GalvorGlobals.deltaCompressionEnable", false, true);

}  // namespace apCfgVars

static apCFG_VAR *const kEngineVars[] = {
    &apCfgVars::CONFIG_Threads_AnimHierBatchOptimized,
    &apCfgVars::CONFIG_Threads_AnimHierBatchUseExtraPriority,
    &apCfgVars::CONFIG_Threads_AnimHierBatchWorkersCountWithDllServer,
    &apCfgVars::CONFIG_Threads_BatchTaskWorkersCount,
    &apCfgVars::CONFIG_Threads_BoostedEngineAffinityMask,
    &apCfgVars::CONFIG_Threads_BoostedEnginePriority,
    &apCfgVars::CONFIG_Threads_BoostedMainAffinityMask,
    &apCfgVars::CONFIG_Threads_BoostedMainPriority,
    &apCfgVars::CONFIG_Threads_DebugProcessAffinity,
    &apCfgVars::CONFIG_Threads_EngineAffinityMask,
    &apCfgVars::CONFIG_Threads_EngineAffinityMaskWithDllServer,
    &apCfgVars::CONFIG_Threads_EngineExtraPriority,
    &apCfgVars::CONFIG_Threads_EnginePriority,
    &apCfgVars::CONFIG_Threads_EngineWorkersCount,
    &apCfgVars::CONFIG_Threads_LevelLoadingMTAffinityMask,
    &apCfgVars::CONFIG_Threads_LevelLoadingMTPriority,
    &apCfgVars::CONFIG_Threads_MainAffinityMask,
    &apCfgVars::CONFIG_Threads_MiscAffinityMask,
    &apCfgVars::CONFIG_Threads_MiscWorkersCount,
    &apCfgVars::CONFIG_Threads_RenderAffinityMask,
    &apCfgVars::CONFIG_Threads_RenderMTAffinityMask,
    &apCfgVars::CONFIG_Threads_RenderMTAffinityMaskWithDllServer,
    &apCfgVars::CONFIG_StartRenderFrameNmb,
    &apCfgVars::CONFIG_animFixedFpsScale,
    &apCfgVars::CONFIG_enableFpsJumpsSmooth,
    &apCfgVars::CONFIG_enableFpsSmooth,
    &apCfgVars::CONFIG_fpsJumpsSmoothThreshold,
    &apCfgVars::CONFIG_maxFpsValueMinimized,
    &apCfgVars::CONFIG_isUpdateWhileMinimized,
    &apCfgVars::CONFIG_isUpdateWhenInactive,
    &apCfgVars::CONFIG_backendVersion,
    &apCfgVars::CONFIG_BiFpsBucketSize,
    &apCfgVars::CONFIG_EnableBiReport,
    &apCfgVars::CONFIG_EnableBiReportMTInit,
    &apCfgVars::CONFIG_FullscreenVideoTextureHeight,
    &apCfgVars::CONFIG_FullscreenVideoTextureWidth,
    &apCfgVars::CONFIG_LimitThreadAffinityLettingMayaRun,
    &apCfgVars::CONFIG_PathToVIDEO,
    &apCfgVars::CONFIG_SyncTplOnDemandLoad,
    &apCfgVars::CONFIG_disableTexturesLoadOnDemand,
    &apCfgVars::CONFIG_disableTexturesStreaming,
    &apCfgVars::CONFIG_enableVideoPlayerDuringLoading,
    &apCfgVars::CONFIG_kvlEntryPointModuleResource,
    &apCfgVars::CONFIG_pages_LoadSave,
    &apCfgVars::CONFIG_pages_LoadSaveLite,
    &apCfgVars::CONFIG_pages_Scale,
    &apCfgVars::CONFIG_pages_Stats,
    &apCfgVars::CONFIG_pages_Video,
    &apCfgVars::Video_CPU,
    &apCfgVars::Video_GPU,
    &apCfgVars::Video_ScaleCompName,
    &apCfgVars::Video_Show,
    &apCfgVars::Video_MinWidth,
    &apCfgVars::Video_MinHeight,
    &apCfgVars::Language,
    &apCfgVars::Language_Default,
    &apCfgVars::Language_DefaultShort,
    &apCfgVars::Language_stringsPath,
    &apCfgVars::Subtitles_basePath,
    &apCfgVars::Subtitles_languagePath,
    &apCfgVars::Profile_Folder,
    &apCfgVars::Profile_Name,
    &apCfgVars::Level_MainMenuLevelName,
    &apCfgVars::Level_pathPresetsPS,
    &apCfgVars::Preload_useLsa,
    &apCfgVars::Preload_localShadersOnGameDrive,
    &apCfgVars::Preload_enableVertexBuffersMerge,
    &apCfgVars::Debug_ScrShotPath,
    &apCfgVars::Debug_DscFileName,
    &apCfgVars::Debug_DscFileNameServer,
    &apCfgVars::Debug_DravoResSystem,
    &apCfgVars::Multiplayer_IsDedicatedServer,
    &apCfgVars::Multiplayer_IsDedicatedServer_Engine,
    &apCfgVars::Multiplayer_IsServerScene,
    &apCfgVars::ResourceManager_Scopes,
    &apCfgVars::ShowErrors_SkinkErrorHandler,
    &apCfgVars::Asserts_Veltrix_RunAutomaticallyOnError,
    &apCfgVars::Asserts_Veltrix_AutomaticAttachingTimeoutInMs,
    &apCfgVars::CONFIG_useJsonBrands,
    &apCfgVars::CONFIG_benchmarkLevel,
    &apCfgVars::CONFIG_levelName,
    &apCfgVars::CONFIG_parent_hwnd,
    &apCfgVars::CONFIG_editor,
    &apCfgVars::CONFIG_isDemo,
    &apCfgVars::CONFIG_isLowResParticles,
    &apCfgVars::CONFIG_isLowViolence,
    &apCfgVars::Telemetry_AdditionalCrashDumpFiles,
    &apCfgVars::Telemetry_AdditionalSandboxCrashDumpFiles,
    &apCfgVars::Telemetry_GenerateResourceName,
    &apCfgVars::Telemetry_Path,
    &apCfgVars::Debug_BuildInfoFile,
    &apCfgVars::Debug_CrashCommentRequired,
    &apCfgVars::Debug_AutomationMode,
    &apCfgVars::Debug_LaunchMode,
    &apCfgVars::Debug_SendCrashImmediately,
    &apCfgVars::Asserts_enableAssertCallstackLogging,
    &apCfgVars::Asserts_enableAssertLogging,
    &apCfgVars::Asserts_isOffStrongAssert,
    &apCfgVars::Asserts_loggersToUseInAssertLogging,
    &apCfgVars::ShowErrors_DontSendCrashDump,
    &apCfgVars::ShowErrors_DumpFileName,
    &apCfgVars::ShowErrors_MorvetResourceInfoPath,
    &apCfgVars::ShowErrors_AssertCallstackOnDemand,
    &apCfgVars::ShowErrors_CrashHandlerSilentMode,
    &apCfgVars::ShowErrors_DumpMode,
    &apCfgVars::Log,
    &apCfgVars::Log_crashOnInvalidLogFormat,
    &apCfgVars::Log_logMaxMsgsBeforeUpdate,
    &apCfgVars::Language_Language,
    &apCfgVars::Language_LangShort,
    &apCfgVars::Language_StartupLocaleName,
    &apCfgVars::Language_ForbiddenLocaleNames,
    &apCfgVars::Level_File,
    &apCfgVars::Level_pathCommonPS,
    &apCfgVars::Level_pathPS,
    &apCfgVars::sandbox_disable,
    &apCfgVars::sandbox_name,
    &apCfgVars::sandbox_rootPath,
    &apCfgVars::sandbox_version,
    &apCfgVars::GAME_CONFIG_gameMode,
    &apCfgVars::GAME_CONFIG_serverIP,
    &apCfgVars::Multiplayer_DllServerRunMode,
    &apCfgVars::GalvorGlobals_deltaCompressionEnable,
};

int32_t apCfgRegisterEngineVars() {
  // The objects registered themselves while the statics were built; a
  // registry made again after apCfgShutdown gets them back here.
  int32_t registered = 0;
  for (apCFG_VAR *var : kEngineVars)
    if (var->Register()) ++registered;
  return registered;
}
