// The application driver and the script entry, termination and restart.
#include "gs/app/gs_driver.h"

#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/startup/ap_startup_args.h"
#include "engine/resources/loading/pak/res_pak_startup.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_application.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/startup/gs_startup_tasks.h"

static const char kChannel[] = "engine/startup";

// Where the script program starts. The dedicated server's configuration
// names its own module, class and variable.
static apCFG_VAR_BOOL g_useKvlBundle("KVL.Loading.UseKVLBundle", true);
static apCFG_VAR_STRING g_entryModule("CONFIG.kvlEntryPointModuleName", "main.main");
static apCFG_VAR_STRING g_entryClass("CONFIG.kvlEntryPointClassName", "GameMain");
static apCFG_VAR_STRING g_entryVariable("CONFIG.kvlEntryPointVariableName", "main");

static gsKVL_HOST g_kvlHost;
static bool g_kvlHostLogged = false;

void gsSetKvlHost(const gsKVL_HOST *host) {
  g_kvlHost = host ? *host : gsKVL_HOST();
  g_kvlHostLogged = false;
}

static bool KvlHostMissing(const char *what) {
  if (g_kvlHost.loadEntryModule && g_kvlHost.callEntryPoint) return false;
  apLOG(apLOG_LEVEL_WARNING, kChannel, "Script host not available yet: %s", what);
  return true;
}

void gsLoadKvlScripts() {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Loading KVL scripts and property sheets...");
  gsPreKvlLoadCallables().Run();
  if (!g_useKvlBundle.Get()) {
    const char *module = g_entryModule.Get().CStr();
    if (KvlHostMissing("the entry module is not compiled")) {
      apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Entry module '%s' (class %s, variable %s) left unloaded", module,
            g_entryClass.Get().CStr(), g_entryVariable.Get().CStr());
    } else {
      if (!g_kvlHost.loadEntryModule(module)) return;  // reported by the host
      if (g_kvlHost.runPendingInitialisers) g_kvlHost.runPendingInitialisers();
    }
  }
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Loading KVL scripts and property sheets finished");
}

bool gsKvlStart() {
  if (KvlHostMissing("no script entry point is called")) return false;
  if (!g_kvlHost.callEntryPoint()) return false;
  gsSetAppState(GS_STA_KVL_ENTERED);
  return true;
}

void gsKvlTerminate() {
  if (!gsTestAppState(GS_STA_KVL_ENTERED)) return;
  gsClearAppState(GS_STA_KVL_ENTERED);
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Calling KVL termination callback...");
  if (g_kvlHost.callTermination) g_kvlHost.callTermination();
  gsKvlTerminationCallables().Run();
}

void gsKvlRestart() {
  gsSetAppState(GS_STA_KVL_RESTARTING);
  gsKvlTerminate();
  const bool entered = !KvlHostMissing("no script entry point is called") && g_kvlHost.callEntryPoint();
  gsClearAppState(GS_STA_KVL_RESTARTING);
  if (entered) gsSetAppState(GS_STA_KVL_ENTERED);
}

namespace {
class SENTINEL_OP : public apASYNC_OP {
public:
  void Run() override {}
};
}  // namespace

// Everything queued on the engine workers during start-up has been picked
// up once a sentinel behind it has run.
void gsWaitForEngineWorkers() {
  gsWaitStartupTasks();
  if (!engJobMng) return;
  SENTINEL_OP sentinel;
  apASYNC_OP::SubmitAndWait(engJobMng, &sentinel);
}

bool gsRunApplication(apAPP_DESC &desc) {
  apAPPLICATION *app = gsGetApplication();
  if (!app) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "No application object: nothing to run");
    return false;
  }
  apSERVICE_REGISTRY &registry = app->Registry();
  if (desc.startup.IsEmpty() || !desc.startup(registry)) {
    if (!desc.teardown.IsEmpty()) desc.teardown(registry);
    return false;
  }
  apLogUpdateIfReady();

  // Boot packages first, then the initial ones; a package that cannot be
  // loaded is logged there and skipped.
  resLoadStartupPaks(registry, nullptr);
  gsWaitForEngineWorkers();

  gsPostStartCallbacks().Run();
  gsClearAppState(GS_STA_STARTUP_PENDING);

  gsLoadKvlScripts();
  gsKvlStart();

  // The command line's console commands that did not follow "-startup": now
  // that the scripts exist.
  if (apSTARTUP_ARGS *args = apGetStartupArgs()) args->RunCommands(1);

  gsClearAppState(GS_STA_STARTING);
  gsPreLoopCallbacks().Run();
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Entering MainLoop");
  app->MainLoop();
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "MainLoop finished after %d frames", gsGetFrameCounter());

  gsKvlTerminate();
  gsShutdownCallbacks().Run();
  if (!desc.teardown.IsEmpty()) desc.teardown(registry);
  delete app;
  gsSetApplication(nullptr);
  return true;
}
