// The module start-up list. A step whose start-up function is null belongs
// to a subsystem not in this build yet: it keeps its place and name, and says
// on the log that it is absent. Steps given NothingToStart have nothing to do
// in this program.
#include "qdm/auto_qdm_init_components.h"

#include "backend/backend_module.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_script_paths.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/startup/ap_init.h"
#include "common/ap/startup/ap_main_thread_record.h"
#include "common/ap/startup/ap_service_registry.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/startup/res_resources_init.h"
#include "gs/app/gs_engine_startup.h"
#include "gs/editor_link/gs_veltrix_client.h"
#include "gs/app/gs_startup_steps.h"
#include "gs/kvl/gs_kvl_video_recorder.h"
#include "gs/app/gs_driver.h"
#include "gs/dll_server/dll_server_interface.h"
#include "gs/kvl/gs_kvl_water_query.h"
#include "render/startup/gs_video_init.h"
#include "gs/startup/gs_engine_table.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/host/kvl_compiler_host.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/futures/kvl_future.h"
#include "kvl_game/startup/kvl_game_init.h"
#include "qdm/qdm_init.h"
#include "qdm_game/props/qdm_light_zones.h"
#include "render/water/water_ext.h"

// Steps with nothing to do in this program; they stay in the list so that
// its order and numbering stay those of the full start-up.
static bool NothingToStart(apSERVICE_REGISTRY &) { return true; }

// ---------------------------------------------------------------------------
// The application layer's own steps
// ---------------------------------------------------------------------------

// The property-sheet preprocessor names that the configuration switches on.
static bool AddPsDefines() {
  apCONFIG *config = apGetConfig();
  return psLoaderAddConfigurationNames(config ? config->tree : dsJSON());
}

static bool AddPsSearchPaths() {
  apCONFIG *config = apGetConfig();
  return psLoaderAddDefaultSearchPaths(config ? config->tree : dsJSON());
}

static bool CommonInit(apSERVICE_REGISTRY &registry) {
  if (!apInit(registry)) return false;
  if (!psGetLoader()) psLoaderInit();
  AddPsSearchPaths();
  if (!AddPsDefines()) {
    gsReportFailedStep("psInit2");
    return false;
  }
  return true;
}
static void CommonDone(apSERVICE_REGISTRY &registry) {
  psLoaderShutdown();
  apReleaseMainThreadRecord();
  apShutdown(registry);
}

static bool EngineSharedInit(apSERVICE_REGISTRY &registry) {
  resProjectPathsStartup();
  return resEngineSharedInit(registry);
}
static void EngineSharedDone(apSERVICE_REGISTRY &) { resProjectPathsShutdown(); }

static bool EngineInit(apSERVICE_REGISTRY &registry) {
  if (!resPaksEngineInit(registry)) return false;
  return waterExtInit();
}
static void EngineDone(apSERVICE_REGISTRY &registry) {
  waterExtDone();
  resPaksEngineShutdown(registry);
}

static bool ResourcesInit(apSERVICE_REGISTRY &registry) { return resourcesInit(registry); }
static void ResourcesDone(apSERVICE_REGISTRY &registry) { resourcesShutdown(registry); }

// The driver's script side: the entry module compiled from source, the
// pending brands, the entry object and its termination.
static bool LoadEntryModule(const char *moduleName) {
  kvlSetGameRunning(true);
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  if (host && host->LoadModule(moduleName)) return true;
  if (host && !host->ModuleExists(moduleName, kvlSourceExtensions, 2))
    apLOG(apLOG_LEVEL_ERROR, "engine/startup", "Entry module '%s' has no source under the script roots", moduleName);
  return false;
}

static const gsKVL_HOST kKvlHost = {LoadEntryModule, kvlRunPendingBrands, kvlCallEntryPoint, kvlCallTermination};

// The script game library (its first step starts the hosted script system),
// the promises the engine's script services hand out, and the script host
// the driver calls.
static bool KvlGameInit(apSERVICE_REGISTRY &) {
  if (!kvlGameInit()) return false;
  gsKvlSetPromiseMaker(&kvlPromiseMake);
  // Development builds also find the project's own scripts (data/main) in
  // the source tree, after the configured roots.
  kvlGetCompilerHost()->AddSourceRoot(QDM_SCRIPT_DATA_DIR);
  // The same folder is the game's data folder for scripts' file functions:
  // besides the user's sandbox, the only place they may touch.
  apScriptPathsAddDataFolder(QDM_SCRIPT_DATA_DIR);
  kvlHostConnectEngine();
  gsSetKvlHost(&kKvlHost);
  return true;
}
static void KvlGameDone(apSERVICE_REGISTRY &) {
  gsSetKvlHost(nullptr);
  kvlHostDisconnectEngine();
  gsKvlSetPromiseMaker(nullptr);
  apScriptPathsClearDataFolders();
  kvlGameDone();
}

// The engine start-up table runs with the application's steps installed.
static bool GsInit(apSERVICE_REGISTRY &registry) {
  gsInstallAppEngineSteps();
  gsSetEngineStep("gsLIGHT_ZONES::Register", [](apSERVICE_REGISTRY &) { return gsLIGHT_ZONES::Register(); }, nullptr);
  gsInstallVideoEngineSteps();
  return gsInit(registry);
}

static bool BackendCommonInit(apSERVICE_REGISTRY &) { return backendCommonInit(); }
static bool BackendClientInit(apSERVICE_REGISTRY &) { return backendClientInit(); }
static void BackendClientDone(apSERVICE_REGISTRY &) { backendClientDone(); }

static bool VeltrixInit(apSERVICE_REGISTRY &) { return veltrixClientInit(); }
static void VeltrixDone(apSERVICE_REGISTRY &) { veltrixClientDone(); }

static bool RecorderInit(apSERVICE_REGISTRY &) { return vidnvrecRecorderInit(); }
static void RecorderDone(apSERVICE_REGISTRY &) { vidnvrecRecorderDone(); }

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

static const gsSTARTUP_STEP kSteps[] = {
    {"commonInit", CommonInit, CommonDone},
    {"drvSharedInit", nullptr, nullptr},  // video layer: material databases
    {"resourcesInit", ResourcesInit, ResourcesDone},
    {"engineSharedInit", EngineSharedInit, EngineSharedDone},
    {"rendSharedInit", NothingToStart, nullptr},
    {"drvAutoInit", NothingToStart, nullptr},
    {"osPlatformInit", nullptr, nullptr},  // platform utilities
    {"drvInit", nullptr, nullptr},         // video driver layer
    {"engineInit", EngineInit, EngineDone},
    {"collisionSharedInit", NothingToStart, nullptr},
    {"kvlInit", NothingToStart, nullptr},
    {"kvlGameInit", KvlGameInit, KvlGameDone},
    {"veltrixClientInit", VeltrixInit, VeltrixDone},  // editor tool link
    {"soundDrvInit", NothingToStart, nullptr},
    {"gsInit", GsInit, gsDone},
    {"httpRequestInit", nullptr, nullptr},
    {"backendCommonInit", BackendCommonInit, nullptr},
    {"httpClientInit", nullptr, nullptr},
    {"backendClientInit", BackendClientInit, BackendClientDone},
    {"dllServerInterfaceInit", dllServerInterfaceInit, dllServerInterfaceDone},
    {"dllServerClientInterfaceInit", dllServerClientInterfaceInit, dllServerClientInterfaceDone},
    {"epicEosInit", nullptr, nullptr},
    {"epicWegameInit", NothingToStart, nullptr},
    {"inputDrvInit", NothingToStart, nullptr},
    {"userProfilesCommonInit", nullptr, nullptr},
    {"platformUtilsInit", nullptr, nullptr},
    {"inputGameInit", nullptr, nullptr},
    {"userProfilesInit", nullptr, nullptr},
    {"matchmakingCommonInit", nullptr, nullptr},
    {"gorgoMatchmakingInit", nullptr, nullptr},
    {"inputGsInit", nullptr, nullptr},
    {"physicsInit", nullptr, nullptr},
    {"morphemeGame700Init", nullptr, nullptr},
    {"galvorInit", nullptr, nullptr},
    {"galvorWireInit", nullptr, nullptr},
    {"damageInit", nullptr, nullptr},
    {"galvorSerializationInit", NothingToStart, nullptr},
    {"sfxGameInit", nullptr, nullptr},
    {"soundGameInit", nullptr, nullptr},
    {"gfxCommonInit", nullptr, nullptr},
    {"gfxRenderInit", nullptr, nullptr},
    {"uiGfxPcInit", nullptr, nullptr},
    {"vidnvrecRecorderInit", RecorderInit, RecorderDone},
    {"voiceInit", nullptr, nullptr},
    {"collisionInit", NothingToStart, nullptr},
    {"havokAiSharedInit", NothingToStart, nullptr},
    {"havokAiInit", nullptr, nullptr},
    {"qdmCommonInit", nullptr, nullptr},  // swarm simulation and stream protocol
    {"qdmInit", qdmInit, qdmDone},
};
static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == 49, "the start-up list has 49 steps");

static const gsSTARTUP_STEP *g_steps = kSteps;
static int32_t g_count = sizeof(kSteps) / sizeof(kSteps[0]);

const gsSTARTUP_STEP *qdmStartupSteps(int32_t *count) {
  if (count) *count = g_count;
  return g_steps;
}

void qdmSetStartupSteps(const gsSTARTUP_STEP *steps, int32_t count) {
  g_steps = steps ? steps : kSteps;
  g_count = steps ? count : static_cast<int32_t>(sizeof(kSteps) / sizeof(kSteps[0]));
}

bool qdmStartupList(apSERVICE_REGISTRY &registry) { return gsRunStartupSteps(g_steps, g_count, registry); }

void qdmTeardownList(apSERVICE_REGISTRY &registry) { gsRunTeardownSteps(g_steps, g_count, registry); }
