// The game library's start-up list.
#include "kvl_game/startup/kvl_game_init.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/binding/kvl_game_lib.h"
#include "kvl_game/call/kvl_game_json_call.h"
#include "kvl_game/config/kvl_config_natives.h"
#include "kvl_game/debug/kvl_game_dbg_vars.h"
#include "kvl_game/desc/kvl_game_kvl_desc.h"
#include "kvl_game/files/kvl_streams.h"
#include "kvl_game/futures/kvl_future.h"
#include "kvl_game/log/kvl_log_calls.h"
#include "kvl_game/modules/kvl_module_loading.h"
#include "kvl_game/process/kvl_process_natives.h"
#include "kvl_game/ps/kvl_game_ps.h"
#include "kvl_game/startup/kvl_game_module.h"
#include "kvl_game/system/kvl_system_natives.h"
#include "kvl_game/values/kvl_game_math.h"
#include "kvl_game/values/kvl_game_scrambled_string.h"
#include "kvl_game/values/kvl_game_splines.h"

namespace {

// The binding layer's pools, class binders and global natives, then this
// library's own natives.
bool GameLibStep() { return kvlGameLibInit() && kvlGameNativesInit(); }

kvlGAME_STEP g_steps[] = {
    {"kvlGameSystemInit", &kvlGameSystemInit, true},
    {"gsMathSplinesInit", &kvlGameSplinesInit, true},
    {"gsKvlLibMathInit", &kvlGameMathBindingsInit, true},
    {"kvlFutureInit", &kvlFutureInit, false},
    {"kvlAsyncSchedulerInit", &kvlAsyncSchedulerInit, false},
    {"gsKvlLibDbgVarInit", &kvlGameDbgVarsInit, true},
    {"gsKvlLibConfigVarInit", &gsKvlLibConfigVarInit, false},
    {"kvlGameLibInit", &GameLibStep, true},
    {"gsKvlDescObjectInit", &gsKvlDescObjectInit, true},
    {"kvlPsInit", &kvlPsInit, false},
    {"kvlGameProfileCountersInit", &kvlGameProfileCountersInit, true},
};
constexpr int32_t kStepCount = int32_t(sizeof(g_steps) / sizeof(g_steps[0]));
static_assert(kStepCount == 11, "the game library starts in eleven steps");

bool (*g_defaults[kStepCount])() = {};
bool g_defaultsSaved = false;

void SaveDefaults() {
  if (g_defaultsSaved) return;
  for (int32_t i = 0; i < kStepCount; ++i) g_defaults[i] = g_steps[i].init;
  g_defaultsSaved = true;
}

}  // namespace

const kvlGAME_STEP *kvlGameSteps(int32_t *count) {
  if (count) *count = kStepCount;
  return g_steps;
}

bool kvlGameOverrideStep(const char *name, bool (*init)()) {
  SaveDefaults();
  for (int32_t i = 0; i < kStepCount; ++i)
    if (std::strcmp(g_steps[i].name, name) == 0) {
      g_steps[i].init = init ? init : g_defaults[i];
      return true;
    }
  return false;
}

bool kvlGameInit() {
  for (const kvlGAME_STEP &step : g_steps) {
    if (!step.init) {
      apLOG(apLOG_LEVEL_WARNING, "engine/startup", "%s: subsystem absent from this build, step skipped", step.name);
      continue;
    }
    const bool ok = step.init();
    if (ok || !step.tested) continue;
    apLOG(apLOG_LEVEL_CRITICAL, "fatal errors", "%s", step.name);
    return false;
  }
  return true;
}

void kvlGameDone() {
  // Profile counters have nothing to undo in this build; the description
  // classes go before the property-sheet classes.
  gsKvlDescObjectDone();
  kvlPsDone();
  kvlGameNativesDone();
  kvlGameLibDone();
  kvlGameMathBindingsDone();
  kvlGameSplinesDone();
  kvlAsyncSchedulerDone();
  kvlFutureDone();
  kvlGameDbgVarsDone();
  gsKvlLibConfigVarDone();
  kvlGameSystemDone();
}

// The hosted script system: the runtime with its error reports, brands,
// compiler host and call queues.
bool kvlGameSystemInit() {
  if (!kvlHostSystemInit()) return false;
  return kvlModuleLoaderCreate(kvlGetSystem());
}

void kvlGameSystemDone() {
  // Descriptions may outlive the system; they keep their own counts of the
  // indexes they hold.
  kvlClassMemberIndexClear();
  kvlModuleLoaderDestroy();
  if (kvlGetSystem()) kvlHostSystemDone();
}

bool kvlGameProfileCountersInit() { return true; }

bool kvlGameNativesInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return false;
  kvlLogNativesRegister(*system);
  kvlSystemNativesRegister(*system);
  kvlProcessNativesRegister(*system);
  kvlMemoryBuffersRegister(*system);
  kvlScrambledStringRegister(*system);
  gsKvlJsonConvertersInit();
  return true;
}

void kvlGameNativesDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  kvlScrambledStringUnregister();
  kvlMemoryBuffersUnregister();
  kvlProcessNativesUnregister(*system);
  kvlSystemNativesUnregister(*system);
  kvlLogNativesUnregister(*system);
}
