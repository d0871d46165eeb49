// The engine's own configuration variables, registered in table order when
// this file's statics are built. Each carries its meaning and unit above it;
// the value in the constructor is the compiled-in default, which the program
// sees only where the configuration document has no value (ap_config.h lists
// the layers and which wins). The embedded documents in data/config give most
// of these their real defaults.
#include "common/ap/config/ap_cfg_engine_vars.h"

const char *const apCfgVideoShowNames[3] = {"never", "always", "on_shift"};
const char *const apCfgTaaLevelNames[3] = {"disabled", "TAA", "TAA2F"};
const char *const apCfgCompressionTypeNames[2] = {"none", "lz4_dict"};
const char *const apCfgSoundOutputNames[3] = {"stereo", "5point1", "7point1"};
const char *const apCfgKvlConfigurationModeNames[3] = {"debug", "profile", "retail"};

namespace apCfgVars {

// CONFIG section: job managers, frame timing, telemetry and loading.
// Priority levels run 0 idle, 1 lowest, 2 below normal, 3 normal, 4 above
// normal, 5 highest, 6 time-critical. Processor masks are 32-bit masks of
// logical processors, intersected with the process's own mask when applied.

// 0/1 flag: the animation-hierarchy batch task runs in its optimised mode.
apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchOptimized("CONFIG.Threads.AnimHierBatchOptimized", false);
// 0/1 flag: that task's jobs run at EngineExtraPriority, then return to EnginePriority.
apCFG_VAR_BOOL CONFIG_Threads_AnimHierBatchUseExtraPriority("CONFIG.Threads.AnimHierBatchUseExtraPriority", false);
// Count of jobs that task splits into while a hosted server runs; 0 = its usual split.
apCFG_VAR_INT CONFIG_Threads_AnimHierBatchWorkersCountWithDllServer("CONFIG.Threads.AnimHierBatchWorkersCountWithDllServer", 0);
// Count of jobs a batch task splits into by default; 0 = engJobMng's worker count.
apCFG_VAR_INT CONFIG_Threads_BatchTaskWorkersCount("CONFIG.Threads.BatchTaskWorkersCount", 0);
// Processor mask of engJobMng's workers while the hosted server asks for a boost.
apCFG_VAR_INT CONFIG_Threads_BoostedEngineAffinityMask("CONFIG.Threads.BoostedEngineAffinityMask", 0);
// Priority level of engJobMng's workers while boosted.
apCFG_VAR_INT CONFIG_Threads_BoostedEnginePriority("CONFIG.Threads.BoostedEnginePriority", 0);
// Processor mask of the main thread while boosted.
apCFG_VAR_INT CONFIG_Threads_BoostedMainAffinityMask("CONFIG.Threads.BoostedMainAffinityMask", 0);
// Priority level of the main thread while boosted.
apCFG_VAR_INT CONFIG_Threads_BoostedMainPriority("CONFIG.Threads.BoostedMainPriority", 0);
// Process mask for debugging (-1 = every processor); nothing in the engine reads it.
apCFG_VAR_INT CONFIG_Threads_DebugProcessAffinity("CONFIG.Threads.DebugProcessAffinity", 0);
// Processor mask of engJobMng's workers; 0 = unrestricted.
apCFG_VAR_INT CONFIG_Threads_EngineAffinityMask("CONFIG.Threads.EngineAffinityMask", 0);
// Processor mask of engJobMng while a hosted server runs (applied when it differs).
apCFG_VAR_INT CONFIG_Threads_EngineAffinityMaskWithDllServer("CONFIG.Threads.EngineAffinityMaskWithDllServer", 0);
// Priority level of a batch job that asks for extra priority, while it runs.
apCFG_VAR_INT CONFIG_Threads_EngineExtraPriority("CONFIG.Threads.EngineExtraPriority", 0);
// Priority level of engJobMng's workers.
apCFG_VAR_INT CONFIG_Threads_EnginePriority("CONFIG.Threads.EnginePriority", 0);
// Count of engJobMng's workers; 0 = derived from the cores (3 to 8).
apCFG_VAR_INT CONFIG_Threads_EngineWorkersCount("CONFIG.Threads.EngineWorkersCount", 0);
// Processor mask of the level-loading manager's one worker; 0 = unrestricted.
apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTAffinityMask("CONFIG.Threads.LevelLoadingMTAffinityMask", 0);
// Priority level of the level-loading manager's worker.
apCFG_VAR_INT CONFIG_Threads_LevelLoadingMTPriority("CONFIG.Threads.LevelLoadingMTPriority", 0);
// Processor mask of the main thread once the job managers exist; 0 = left alone.
apCFG_VAR_INT CONFIG_Threads_MainAffinityMask("CONFIG.Threads.MainAffinityMask", 0);
// Processor mask of gsMiscMng's workers (clients only); 0 = unrestricted.
apCFG_VAR_INT CONFIG_Threads_MiscAffinityMask("CONFIG.Threads.MiscAffinityMask", 0);
// Count of gsMiscMng's workers; 0 = derived (half the cores, 1 to 8).
apCFG_VAR_INT CONFIG_Threads_MiscWorkersCount("CONFIG.Threads.MiscWorkersCount", 0);
// Processor mask of the render thread, gsRenderMng (clients only); 0 = unrestricted.
apCFG_VAR_INT CONFIG_Threads_RenderAffinityMask("CONFIG.Threads.RenderAffinityMask", 0);
// Processor mask of the video driver's render workers, gsRenderMTMng; 0 = unrestricted.
apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMask("CONFIG.Threads.RenderMTAffinityMask", 0);
// Processor mask of gsRenderMTMng while a hosted server runs (applied when it differs).
apCFG_VAR_INT CONFIG_Threads_RenderMTAffinityMaskWithDllServer("CONFIG.Threads.RenderMTAffinityMaskWithDllServer", 0);
// Frame number below which frames run without rendering (count of frames).
apCFG_VAR_INT CONFIG_StartRenderFrameNmb("CONFIG.StartRenderFrameNmb", 0);
// Factor (no unit) on an actor's animation rate in frames per second; the result is held to 1..100.
apCFG_VAR_FLOAT CONFIG_animFixedFpsScale("CONFIG.animFixedFpsScale", 0.0f);
// 0/1 flag: frames wait to smooth frame-rate jumps (mean of the last 40 frame times).
apCFG_VAR_BOOL CONFIG_enableFpsJumpsSmooth("CONFIG.enableFpsJumpsSmooth", false);
// 0/1 flag: each game time step is averaged with the previous one.
apCFG_VAR_BOOL CONFIG_enableFpsSmooth("CONFIG.enableFpsSmooth", false);
// Frames per second whose period caps each frame time in the jump smoothing; 0 = no waiting.
apCFG_VAR_FLOAT CONFIG_fpsJumpsSmoothThreshold("CONFIG.fpsJumpsSmoothThreshold", 0.0f);
// Frame-rate cap in frames per second while minimised; 0 = the ordinary cap.
apCFG_VAR_FLOAT CONFIG_maxFpsValueMinimized("CONFIG.maxFpsValueMinimized", 0.0f);
// 0/1 flag: frames keep running while the application is inactive; else each pass sleeps 1 ms.
apCFG_VAR_BOOL CONFIG_isUpdateWhileMinimized("CONFIG.isUpdateWhileMinimized", false);
// 0/1 flag; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_isUpdateWhenInactive("CONFIG.isUpdateWhenInactive", false);
// Version text that -version prints and the backend is given; empty = the build's own version.
apCFG_VAR_STRING CONFIG_backendVersion("CONFIG.backendVersion", "");
// Width in frames per second of each bucket of the telemetry frame-rate histogram.
apCFG_VAR_INT CONFIG_BiFpsBucketSize("CONFIG.BiFpsBucketSize", 0);
// 0/1 flag: the telemetry (BI) report is created at start-up.
apCFG_VAR_BOOL CONFIG_EnableBiReport("CONFIG.EnableBiReport", false);
// 0/1 flag: that report is made on a worker thread instead of inside its start-up step.
apCFG_VAR_BOOL CONFIG_EnableBiReportMTInit("CONFIG.EnableBiReportMTInit", false);
// Height in pixels of the full-screen video textures (U and V take half).
apCFG_VAR_INT CONFIG_FullscreenVideoTextureHeight("CONFIG.FullscreenVideoTextureHeight", 0);
// Width in pixels of the full-screen video textures (U and V take half).
apCFG_VAR_INT CONFIG_FullscreenVideoTextureWidth("CONFIG.FullscreenVideoTextureWidth", 0);
// 0/1 flag; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_LimitThreadAffinityLettingMayaRun("CONFIG.LimitThreadAffinityLettingMayaRun", false);
// Folder path of the project's videos, relative to the working folder.
apCFG_VAR_STRING CONFIG_PathToVIDEO("CONFIG.PathToVIDEO", "", true);
// 0/1 flag: a template requested on demand makes the loader finish its pending work at once.
apCFG_VAR_BOOL CONFIG_SyncTplOnDemandLoad("CONFIG.SyncTplOnDemandLoad", false);
// 0/1 flag: the video driver's texture load-on-demand is switched off at start-up.
apCFG_VAR_BOOL CONFIG_disableTexturesLoadOnDemand("CONFIG.disableTexturesLoadOnDemand", false);
// 0/1 flag: the video driver's texture streaming is switched off at start-up.
apCFG_VAR_BOOL CONFIG_disableTexturesStreaming("CONFIG.disableTexturesStreaming", false);
// 0/1 flag: the full-screen video advances whenever the loading screen presents a frame.
apCFG_VAR_BOOL CONFIG_enableVideoPlayerDuringLoading("CONFIG.enableVideoPlayerDuringLoading", false);
// Resource path of the script entry module; nothing in the engine reads the variable.
apCFG_VAR_STRING CONFIG_kvlEntryPointModuleResource("CONFIG.kvlEntryPointModuleResource", "");
// 0/1 flag of the "LoadSave" page; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_pages_LoadSave("CONFIG.pages.LoadSave", false);
// 0/1 flag of the "LoadSaveLite" page; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_pages_LoadSaveLite("CONFIG.pages.LoadSaveLite", false);
// 0/1 flag of the "Scale" page; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_pages_Scale("CONFIG.pages.Scale", false);
// 0/1 flag of the "Stats" page; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_pages_Stats("CONFIG.pages.Stats", false);
// 0/1 flag of the "Video" page; nothing in the engine reads it.
apCFG_VAR_BOOL CONFIG_pages_Video("CONFIG.pages.Video", false);

// Video, language, subtitles, profile, level, preload, debug, multiplayer, resources, errors and asserts

// Processor name the last hardware check recorded (text).
apCFG_VAR_STRING Video_CPU("Video.CPU", "");
// Graphics adapter names, joined, the last hardware check recorded (text).
apCFG_VAR_STRING Video_GPU("Video.GPU", "");
// Computer name + "_SCVER_17" from the last check; "NO_FIRST_RUN" turns the check off.
apCFG_VAR_STRING Video_ScaleCompName("Video.ScaleCompName", "");
// One of never/always/on_shift; nothing in the engine reads it.
apCFG_VAR_ENUM Video_Show("Video.Show", apCfgVideoShowNames, 3, 0);
// Smallest window width in pixels.
apCFG_VAR_INT Video_MinWidth("Video.MinWidth", 0);
// Smallest window height in pixels.
apCFG_VAR_INT Video_MinHeight("Video.MinHeight", 0);
// Width-to-height ratios of the display modes offered, in menu order.
apCFG_VAR_FLOAT_ARRAY Video_AspectList("Video.AspectList", {1.5f, 1.3333f, 1.6666f, 1.25f, 1.7777f, 1.6f, 1.5625f, 2.34f});
// The whole section: each locale name maps to its string-table file name.
apCFG_VAR_JSON Language("Language");
// Locale name used when the system's locale has no string table.
apCFG_VAR_STRING Language_Default("Language.Default", "");
// Short locale name that goes with Language.Default.
apCFG_VAR_STRING Language_DefaultShort("Language.DefaultShort", "");
// Folder path of the string tables.
apCFG_VAR_STRING Language_stringsPath("Language.stringsPath", "", true);
// Folder path of the subtitle files; empty = no subtitles.
apCFG_VAR_STRING Subtitles_basePath("Subtitles.basePath", "");
// Subtitle sub-folder names, one per language index.
apCFG_VAR_STRING_ARRAY Subtitles_languagePath("Subtitles.languagePath", {});
// Folder name, inside the sandbox, of the profiles.
apCFG_VAR_STRING Profile_Folder("Profile.Folder", "");
// File name of the profile inside Profile.Folder.
apCFG_VAR_STRING Profile_Name("Profile.Name", "");
// Level name whose loading selects the main menu's shader quality.
apCFG_VAR_STRING Level_MainMenuLevelName("Level.MainMenuLevelName", "");
// Folder path of the post-effect presets.
apCFG_VAR_STRING Level_pathPresetsPS("Level.pathPresetsPS", "");
// 0/1 flag: loading a level preloads what its resource list (final.lsa) names.
apCFG_VAR_BOOL Preload_useLsa("Preload.useLsa", false);
// 0/1 flag; nothing in the engine reads it.
apCFG_VAR_BOOL Preload_localShadersOnGameDrive("Preload.localShadersOnGameDrive", false);
// 0/1 flag; nothing in the engine reads it.
apCFG_VAR_BOOL Preload_enableVertexBuffersMerge("Preload.enableVertexBuffersMerge", false, true);
// Folder path of screenshots, created when missing.
apCFG_VAR_STRING Debug_ScrShotPath("Debug.ScrShotPath", "");
// File name of the debug descriptor looked up in a scene's folder.
apCFG_VAR_STRING Debug_DscFileName("Debug.DscFileName", "", true);
// The same on a dedicated server or for a server scene.
apCFG_VAR_STRING Debug_DscFileNameServer("Debug.DscFileNameServer", "", true);
// 0/1 flag: one input of the script host's module-refresh flags.
apCFG_VAR_BOOL Debug_DravoResSystem("Debug.DravoResSystem", false, true);
// 0/1 flag: the process is a dedicated server (renders nothing, no render or misc managers).
apCFG_VAR_BOOL Multiplayer_IsDedicatedServer("Multiplayer.IsDedicatedServer", false, true);
// 0/1 flag: a second object of the same key, without the declaration flag; both read one value.
apCFG_VAR_BOOL Multiplayer_IsDedicatedServer_Engine("Multiplayer.IsDedicatedServer", false);
// 0/1 flag: scene folders use Debug.DscFileNameServer, as a dedicated server does.
apCFG_VAR_BOOL Multiplayer_IsServerScene("Multiplayer.IsServerScene", false, true);
// Array of resource search scopes (name, path, include/exclude lists, type).
apCFG_VAR_JSON ResourceManager_Scopes("ResourceManager.Scopes");
// 0/1 flag: the game's own error processor reports crashes and script errors to the backend.
apCFG_VAR_BOOL ShowErrors_SkinkErrorHandler("ShowErrors.SkinkErrorHandler", false);
// 0/1 flag; nothing in the engine reads it.
apCFG_VAR_BOOL Asserts_Veltrix_RunAutomaticallyOnError("Asserts.Veltrix.RunAutomaticallyOnError", false);
// Time-out in ms; nothing in the engine reads it.
apCFG_VAR_INT Asserts_Veltrix_AutomaticAttachingTimeoutInMs("Asserts.Veltrix.AutomaticAttachingTimeoutInMs", 0);

// Platform, crash reporting and start-up (all declared)

// 0/1 flag: description brands load from JSON files instead of property sheets.
apCFG_VAR_BOOL CONFIG_useJsonBrands("CONFIG.useJsonBrands", false, true);
// Scene file name that the "benchmark" start-up option copies into Level.File.
apCFG_VAR_STRING CONFIG_benchmarkLevel("CONFIG.benchmarkLevel", "", true);
// Level name loaded instead of Level.File in editor mode; set by the "level" option.
apCFG_VAR_STRING CONFIG_levelName("CONFIG.levelName", "", true);
// Parent window handle as text, in editor mode; set by the "parent_hwnd" option.
apCFG_VAR_STRING CONFIG_parent_hwnd("CONFIG.parent_hwnd", "", true);
// 0/1 flag: editor mode; set by the "editor" option.
apCFG_VAR_BOOL CONFIG_editor("CONFIG.editor", false, true);
// 0/1 flag: property sheets see the symbol _DEMO.
apCFG_VAR_BOOL CONFIG_isDemo("CONFIG.isDemo", false, true);
// 0/1 flag: property sheets see the symbol _LR_PARTICLES.
apCFG_VAR_BOOL CONFIG_isLowResParticles("CONFIG.isLowResParticles", false, true);
// 0/1 flag: property sheets see _LOW_VIOLENCE and the engine turns low violence on.
apCFG_VAR_BOOL CONFIG_isLowViolence("CONFIG.isLowViolence", false, true);
// File paths attached to every crash report.
apCFG_VAR_STRING_ARRAY Telemetry_AdditionalCrashDumpFiles("Telemetry.AdditionalCrashDumpFiles", {}, true);
// File paths, relative to the sandbox, attached to every crash report.
apCFG_VAR_STRING_ARRAY Telemetry_AdditionalSandboxCrashDumpFiles("Telemetry.AdditionalSandboxCrashDumpFiles", {}, true);
// 0/1 flag: a crash report generates a resource name.
apCFG_VAR_BOOL Telemetry_GenerateResourceName("Telemetry.GenerateResourceName", false, true);
// Folder path; crash dumps go to its "Dumps" sub-folder.
apCFG_VAR_STRING Telemetry_Path("Telemetry.Path", "c:\\telemetry", true);
// File path of build information added to crash reports; empty = none.
apCFG_VAR_STRING Debug_BuildInfoFile("Debug.BuildInfoFile", "", true);
// 0/1 flag: the crash dialog wants a comment before it sends.
apCFG_VAR_BOOL Debug_CrashCommentRequired("Debug.CrashCommentRequired", false, true);
// 0/1 flag: the engine's debug print output is suppressed.
apCFG_VAR_BOOL Debug_AutomationMode("Debug.AutomationMode", false, true);
// Text written into crash reports as launch_mode when not empty.
apCFG_VAR_STRING Debug_LaunchMode("Debug.LaunchMode", "", true);
// 0/1 flag: the crash dialog sends the report at once.
apCFG_VAR_BOOL Debug_SendCrashImmediately("Debug.SendCrashImmediately", false, true);
// 0/1 flag: logged assertions carry call stacks (symbols load at start-up).
apCFG_VAR_BOOL Asserts_enableAssertCallstackLogging("Asserts.enableAssertCallstackLogging", false, true);
// 0/1 flag: assertions are logged.
apCFG_VAR_BOOL Asserts_enableAssertLogging("Asserts.enableAssertLogging", false, true);
// 0/1 flag: strong assertions are switched off.
apCFG_VAR_BOOL Asserts_isOffStrongAssert("Asserts.isOffStrongAssert", false, true);
// Names of the error-log sources whose lines go into an assertion's log entry.
apCFG_VAR_STRING_ARRAY Asserts_loggersToUseInAssertLogging("Asserts.loggersToUseInAssertLogging", {""}, true);
// 0/1 flag: the crash dump is not sent; set by "dont_send_crashdump".
apCFG_VAR_BOOL ShowErrors_DontSendCrashDump("ShowErrors.DontSendCrashDump", false, true);
// File name of the crash dump.
apCFG_VAR_STRING ShowErrors_DumpFileName("ShowErrors.DumpFileName", "dump.dmp", true);
// URL where a crash report's resource information is requested.
apCFG_VAR_STRING ShowErrors_MorvetResourceInfoPath("ShowErrors.MorvetResourceInfoPath", "http://morvet.internal/morvet/general/resource_info", true);
// 0/1 flag: call stacks are produced only when asked for.
apCFG_VAR_BOOL ShowErrors_AssertCallstackOnDemand("ShowErrors.AssertCallstackOnDemand", true, true);
// 0/1 flag: crashes are reported without a dialog.
apCFG_VAR_BOOL ShowErrors_CrashHandlerSilentMode("ShowErrors.CrashHandlerSilentMode", false, true);
// Kind of crash dump: 0 normal, 1 full memory (what "fulldump" sets).
apCFG_VAR_INT ShowErrors_DumpMode("ShowErrors.DumpMode", 1, true);
// The whole section: the handlers, loggers and plugins the logger starts with.
apCFG_VAR_JSON Log("Log", true);
// 0/1 flag: a log call whose format fails its check stops the program.
apCFG_VAR_BOOL Log_crashOnInvalidLogFormat("Log.crashOnInvalidLogFormat", false, true);
// Count of messages begun between forced log updates.
apCFG_VAR_INT Log_logMaxMsgsBeforeUpdate("Log.logMaxMsgsBeforeUpdate", 1000, true);
// Language name; "autodetect" takes it from the system's locale.
apCFG_VAR_STRING Language_Language("Language.Language", "english", true);
// Short language name, set with Language.Language when detecting.
apCFG_VAR_STRING Language_LangShort("Language.LangShort", "en", true);
// Locale name at start; "autodetect" asks the system.
apCFG_VAR_STRING Language_StartupLocaleName("Language.StartupLocaleName", "en-US", true);
// Language names that detection must not choose.
apCFG_VAR_STRING_ARRAY Language_ForbiddenLocaleNames("Language.ForbiddenLocaleNames", {""}, true);
// Level loaded at start; set by the "level" and "benchmark" options.
apCFG_VAR_STRING Level_File("Level.File", "", true);
// Folder path of the common property sheets.
apCFG_VAR_STRING Level_pathCommonPS("Level.pathCommonPS", "", true);
// Folder path of the project's property sheets.
apCFG_VAR_STRING Level_pathPS("Level.pathPS", "", true);
// 0/1 flag: no per-user sandbox folder is used.
apCFG_VAR_BOOL sandbox_disable("sandbox.disable", false, true);
// Folder name of the sandbox under its root; the command line may override it.
apCFG_VAR_STRING sandbox_name("sandbox.name", "default", true);
// Folder path of the sandbox root; "<user>" = the user's data folder, relative = under the working folder.
apCFG_VAR_STRING sandbox_rootPath("sandbox.rootPath", ".", true);
// Number kept in sandbox.json; a sandbox of another version is emptied.
apCFG_VAR_INT sandbox_version("sandbox.version", 0, true);
// Game mode name; "benchmark" sets "BenchmarkDemo"; nothing in the engine reads it.
apCFG_VAR_STRING GAME_CONFIG_gameMode("GAME_CONFIG.gameMode", "", true);
// Server host name or address; "benchmark" sets it; nothing in the engine reads it.
apCFG_VAR_STRING GAME_CONFIG_serverIP("GAME_CONFIG.serverIP", "", true);
// How the in-process server library runs (run, run_without_kvl, dont_run); set by "benchmark".
apCFG_VAR_STRING Multiplayer_DllServerRunMode("Multiplayer.DllServerRunMode", "", true);
// 0/1 flag: the replication library delta-compresses replicated values.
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
    &apCfgVars::Video_AspectList,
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
