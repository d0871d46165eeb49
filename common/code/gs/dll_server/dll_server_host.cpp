// The server host object of the companion library and its server thread.
#include "gs/dll_server/dll_server_host.h"

#include <utility>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/startup/ap_startup_args.h"
#include "common/ap/threads/ap_thread.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/dll_server/dll_server_event_manager.h"

static const char kChannel[] = "dll_server";
static constexpr int32_t kServerStackSize = 0x200000;

static dllSERVER_HOST *g_host = nullptr;

static void ApplyBoostStep() {
  if (g_host) g_host->ApplyBoost();
}

dllSERVER_HOST::dllSERVER_HOST(const dllSERVER_HOST_PARAMS &given) : params(given) {
  readyEvent = osCreateEvent(false);
  stoppedEvent = osCreateEvent(true);
}

dllSERVER_HOST::~dllSERVER_HOST() {
  Shutdown();
  gsGetFrameHub().RemoveFrameFunction(ApplyBoostStep);
  delete application;
  application = nullptr;
  osCloseHandle(readyEvent);
  osCloseHandle(stoppedEvent);
}

bool dllSERVER_HOST::Start(dsSTRING_REF cmdLine, bool startKvlOnInit, void *store, dllSERVER_EVENT_MANAGER *gameEvents) {
  if (thread) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "Dll Server already started (threadHandle exist)");
    return false;
  }
  running.store(startKvlOnInit, std::memory_order_release);
  sharedLevelData = store;
  BuildApplication(cmdLine);
  if (!startKvlOnInit) application->RequestScriptState(GS_SERVER_SCRIPTS_STOP);
  // Linked and hooked before the thread exists: the server's frames walk the
  // frame functions, and its first frames may already send events.
  dllServerGetEventManager()->Link(gameEvents);
  gsGetFrameHub().RemoveFrameFunction(ApplyBoostStep);
  gsGetFrameHub().AddFrameFunction(ApplyBoostStep);
  thread = osCreateThread(ThreadRoutine, this, "", kServerStackSize);
  if (thread) return true;
  apLOG(apLOG_LEVEL_CRITICAL, kChannel, "osCreateThread failed");
  // No server runs: the game unloads this library next, so nothing of it
  // may stay linked to the game's manager or hooked into the frames.
  running.store(false, std::memory_order_release);
  dllServerGetEventManager()->Unlink();
  gsGetFrameHub().RemoveFrameFunction(ApplyBoostStep);
  return false;
}

void dllSERVER_HOST::BuildApplication(dsSTRING_REF cmdLine) {
  apSERVICE_REGISTRY registry;
  gsSERVER_APP_HOOKS hooks;
  if (!params.makeArguments.IsEmpty()) params.makeArguments(registry, hooks, cmdLine);
  hooks = gsSERVER_APP_HOOKS();
  hooks.startup = [this](apSERVICE_REGISTRY &r) {
    if (params.startup.IsEmpty() || !params.startup(r)) {
      // Nothing runs the scripts now: say so instead of reporting them as
      // running, which would leave the game waiting for them.
      apLOG(apLOG_LEVEL_CRITICAL, kChannel, "Dll server start-up failed: the server does not run");
      running.store(false, std::memory_order_release);
      return false;
    }
    // The shared level-data store has no taker in this engine yet: the
    // level manager that would read it is not built.
    return true;
  };
  hooks.beforeScriptStart = [this] { ApplyCommandLine(); };
  hooks.afterScriptStop = [this] {
    osSetEvent(stoppedEvent);
    osResetEvent(readyEvent);
  };
  hooks.teardown = [this](apSERVICE_REGISTRY &r) {
    if (!params.teardown.IsEmpty()) params.teardown(r);
  };
  gsSERVER_APPLICATION *made = new gsSERVER_APPLICATION(registry, std::move(hooks));
  delete application;
  application = made;
}

void dllSERVER_HOST::ApplyCommandLine() {
  dsARRAY<dsSTRING> args;
  apSplitArgs(commandLine.CStr(), " ", args);
  commandLine = dsSTRING();
  if (args.IsEmpty()) return;
  // A short-lived record: the process's own command line stays as it was.
  apSTARTUP_ARGS line;
  line.SetArgs(args);
  dsSTRING configName;
  if (!line.BuildCommands(configName)) return;  // reported by the parser
  line.RunCommands(0);
  line.RunCommands(1);
}

void dllSERVER_HOST::ThreadRoutine(void *argument) {
  dllSERVER_HOST *host = static_cast<dllSERVER_HOST *>(argument);
  osSetMainThread();
  // A library the system kept loaded after an earlier server (its code ran
  // on the game's threads, whose thread-local clean-ups pin it) still holds
  // that server's state word, quit bit included: every server starts afresh.
  gsClearAppState(0xFFFFFFFFu);
  gsSetApplication(host->application);
  gsRunApplicationObject(*host->application);
  gsSetApplication(nullptr);
  // The loop can end without the game asking (a console-close notice, a
  // failed start-up): the scripts are not running any more, and a StartKvl
  // waiting for them to end must not wait forever.
  host->running.store(false, std::memory_order_release);
  osResetEvent(host->readyEvent);
  osSetEvent(host->stoppedEvent);
}

void dllSERVER_HOST::Shutdown() {
  if (!thread) return;
  application->RequestScriptState(GS_SERVER_QUIT);
  osWaitForObject(thread, osINFINITE);
  osCloseHandle(thread);
  thread = nullptr;
  delete application;
  application = nullptr;
}

void dllSERVER_HOST::StartKvl(dsSTRING_REF cmdLine) {
  if (running.load(std::memory_order_acquire) || !application) return;
  osWaitForObject(stoppedEvent, osINFINITE);
  commandLine = dsSTRING(cmdLine);
  running.store(true, std::memory_order_release);
  application->RequestScriptState(GS_SERVER_SCRIPTS_RUN);
}

void dllSERVER_HOST::StopKvl() {
  if (!running.load(std::memory_order_acquire) || !application) return;
  application->RequestScriptState(GS_SERVER_SCRIPTS_STOP);
  running.store(false, std::memory_order_release);
}

int32_t dllSERVER_HOST::WaitKvlReady(int32_t timeoutMs) { return osWaitForObject(readyEvent, timeoutMs); }

void dllSERVER_HOST::SignalKvlReady() {
  osSetEvent(readyEvent);
  osResetEvent(stoppedEvent);
}

void dllSERVER_HOST::ApplyBoost() {
  const bool wanted = boostRequested.load(std::memory_order_acquire);
  if (wanted == boostApplied.load(std::memory_order_relaxed)) return;
  if (wanted) {
    if (engJobMng) {
      savedEnginePriority = engJobMng->PriorityLevel();
      savedEngineAffinity = engJobMng->AffinityMask();
      engJobMng->SetPriority(apCfgVars::CONFIG_Threads_BoostedEnginePriority.Get());
      engJobMng->SetAffinity(apCfgVars::CONFIG_Threads_BoostedEngineAffinityMask.Get());
    }
    savedThreadPriority = osSetThreadPriority(osGetCurrentThread(), apCfgVars::CONFIG_Threads_BoostedMainPriority.Get());
    savedThreadAffinity = osSetThreadAffinity(osGetCurrentThread(), apCfgVars::CONFIG_Threads_BoostedMainAffinityMask.Get());
    boostApplied.store(true, std::memory_order_release);
    return;
  }
  // Whatever was saved comes back, every mask included (-1, all processors,
  // is a mask like any other).
  if (engJobMng) {
    engJobMng->SetPriority(savedEnginePriority);
    engJobMng->SetAffinity(savedEngineAffinity);
  }
  osSetThreadPriority(osGetCurrentThread(), savedThreadPriority);
  osSetThreadAffinity(osGetCurrentThread(), static_cast<int32_t>(savedThreadAffinity));
  boostApplied.store(false, std::memory_order_release);
}

dllSERVER_HOST *dllServerCreateHost(const dllSERVER_HOST_PARAMS &params) {
  if (g_host) return nullptr;
  g_host = new dllSERVER_HOST(params);
  return g_host;
}

void dllServerDestroyHost() {
  dllSERVER_HOST *host = g_host;
  g_host = nullptr;
  delete host;
}

dllSERVER_HOST *dllServerGetHost() { return g_host; }
