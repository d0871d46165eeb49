// apInit and apShutdown, the platform's one-time start-up, the delayed start-up
// errors and the quit path used while loading.
#include "common/ap/startup/ap_init.h"

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/profiler/ap_spike.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_provider.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/console/ap_console.h"
#include "common/ap/paths/ap_project_env.h"
#include "common/ap/paths/ap_sandbox.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/startup/ap_startup_args.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_report_sender.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_path_helpers.h"

// ---------------------------------------------------------------------------
// Delayed errors
// ---------------------------------------------------------------------------

namespace {
struct DELAYED_ERROR {
  dsSTRING file;
  int32_t line = 0;
  dsSTRING text;
};
struct DELAYED_ERRORS {
  dsARRAY<DELAYED_ERROR> items;
  bool flushed = false;
  dsSTRING lastReport;
};
DELAYED_ERRORS *g_delayed = nullptr;
}  // namespace

bool apDelayedErrorsCreate() {
  if (!g_delayed) g_delayed = new DELAYED_ERRORS();
  return true;
}

void apDelayedErrorsDestroy() {
  delete g_delayed;
  g_delayed = nullptr;
}

void apCfgLogDelayedError(const char *location, const char *format, ...) {
  apDelayedErrorsCreate();
  DELAYED_ERROR item;
  if (location) {
    item.file = location;
    item.line = atoi(location + strlen(location) + 1);
  }
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  if (text.Length() > 2047) text = dsSTRING(text.CStr(), 2047);
  char context[2048];
  size_t used = apGetFatalContextText(context, 0, sizeof(context));
  context[used < sizeof(context) ? used : sizeof(context) - 1] = 0;
  text += context;
  if (text.Length() > 2047) text = dsSTRING(text.CStr(), 2047);
  item.text = text;
  g_delayed->items.Add(item);
}

void apDelayedErrorsFlush() {
  if (!g_delayed) return;
  g_delayed->lastReport.Clear();
  if (!g_delayed->items.IsEmpty()) {
    dsSTRING report = "DELAYED ERRORS:";
    for (const DELAYED_ERROR &e : g_delayed->items)
      report += dsSTRING::Format("\n\t%s(%d): %s", e.file.CStr(), e.line, e.text.CStr());
    g_delayed->lastReport = report;
    // Not left unreported: the logger's early queue holds it until it starts.
    apLOG(apLOG_LEVEL_ERROR, "ap/init", "%s", report);
  }
  g_delayed->items.Clear();
  g_delayed->flushed = true;
}

bool apDelayedErrorsIsFlushed() { return g_delayed && g_delayed->flushed; }
int32_t apDelayedErrorsCount() { return g_delayed ? g_delayed->items.Length() : 0; }

const dsSTRING &apDelayedErrorsLastReport() {
  static const dsSTRING empty;
  return g_delayed ? g_delayed->lastReport : empty;
}

// ---------------------------------------------------------------------------
// Platform
// ---------------------------------------------------------------------------

static std::atomic<bool> g_platformInitialized{false};

bool apPlatformIsInitialized() { return g_platformInitialized.load(std::memory_order_acquire); }

bool apPlatformInit(apSERVICE_REGISTRY &registry) {
  if (apPlatformIsInitialized()) return true;
  if (!registry.Get<apAPP_SETTINGS>()) registry.Put(new apAPP_SETTINGS());
  osSetMainThread();
  g_platformInitialized.store(true, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // The error path: fault handlers, the fatal and assertion hooks, the
  // "callstack" and "asserts history" report sections.
  apErrorsInit();
  // Processor count, time zone and the user's time locale.
  osPlatformStartup();
  tzset();
  setlocale(LC_TIME, "");
  return true;
}

// ---------------------------------------------------------------------------
// Early modules above ap
// ---------------------------------------------------------------------------

namespace {

struct EARLY_MODULE {
  apEARLY_MODULE_STARTUP startup;
  apEARLY_MODULE_SHUTDOWN shutdown;
};

constexpr int32_t kMaxEarlyModules = 8;

struct EARLY_MODULES {
  std::mutex lock;
  EARLY_MODULE list[kMaxEarlyModules] = {};
  int32_t count = 0;
  bool started = false;
};

EARLY_MODULES &EarlyModules() {
  static EARLY_MODULES modules;
  return modules;
}

}  // namespace

bool apAddEarlyModule(apEARLY_MODULE_STARTUP startup, apEARLY_MODULE_SHUTDOWN shutdown) {
  if (!startup) return false;
  EARLY_MODULES &m = EarlyModules();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    for (int32_t i = 0; i < m.count; ++i)
      if (m.list[i].startup == startup && m.list[i].shutdown == shutdown) return true;
    if (m.count == kMaxEarlyModules) {
      apLOG(apLOG_LEVEL_ERROR, "ap/init", "Too many early modules: at most %d", kMaxEarlyModules);
      return false;
    }
    m.list[m.count++] = {startup, shutdown};
    if (!m.started) return true;
  }
  // The early start-up has already run: this module starts now.
  return startup();
}

bool apRemoveEarlyModule(apEARLY_MODULE_STARTUP startup, apEARLY_MODULE_SHUTDOWN shutdown) {
  EARLY_MODULES &m = EarlyModules();
  std::lock_guard<std::mutex> hold(m.lock);
  for (int32_t i = 0; i < m.count; ++i) {
    if (m.list[i].startup != startup || m.list[i].shutdown != shutdown) continue;
    // Later pairs move up: the order of start-up is the order added.
    for (int32_t j = i + 1; j < m.count; ++j) m.list[j - 1] = m.list[j];
    m.list[--m.count] = {};
    return true;
  }
  return false;
}

// The pairs are copied out so that a start-up may itself add a module.
static int32_t EarlyModulesSnapshot(EARLY_MODULE (&out)[kMaxEarlyModules], bool started) {
  EARLY_MODULES &m = EarlyModules();
  std::lock_guard<std::mutex> hold(m.lock);
  m.started = started;
  for (int32_t i = 0; i < m.count; ++i) out[i] = m.list[i];
  return m.count;
}

static bool EarlyModulesStartup() {
  apDelayedErrorsCreate();
  EARLY_MODULE modules[kMaxEarlyModules];
  const int32_t n = EarlyModulesSnapshot(modules, true);
  for (int32_t i = 0; i < n; ++i)
    if (!modules[i].startup()) return false;
  return true;
}

static void EarlyModulesShutdown() {
  EARLY_MODULE modules[kMaxEarlyModules];
  const int32_t n = EarlyModulesSnapshot(modules, false);
  for (int32_t i = n - 1; i >= 0; --i)
    if (modules[i].shutdown) modules[i].shutdown();
}

bool apPlatformStartup(apSERVICE_REGISTRY &registry) { return apPlatformInit(registry) && EarlyModulesStartup(); }

bool apPlatformShutdown(apSERVICE_REGISTRY &) {
  // The error path chose its handler from this start-up's configuration,
  // which is gone now: a later start-up installs it again from its own.
  if (g_platformInitialized.exchange(false, std::memory_order_acq_rel)) apErrorsShutdown();
  osPlatformShutdown();
  return false;
}

// ---------------------------------------------------------------------------
// apInit
// ---------------------------------------------------------------------------

static void RunHooks(apSERVICE_REGISTRY &registry, const apINIT_HOOKS *hooks, int32_t list) {
  if (!hooks) return;
  for (const apINIT_HOOK &hook : hooks->lists[list])
    if (!hook.IsEmpty()) hook(registry);
}

bool apRegisterEmbeddedConfig(apSERVICE_REGISTRY &registry, int32_t resourceId) {
  if (registry.Get<apCFG_FILE>()) return true;
  auto *component = new apCFG_FILE();
  // No storage of its own: the sandbox's takes its place once it exists.
  component->Setup("game.cfg", new apCFG_SOURCE_RESOURCE(resourceId, apCFG_ENCRYPTION_ZLIB), nullptr);
  if (registry.Put(component)) return true;
  apLOG(apLOG_LEVEL_ERROR, "cfg", "The configuration component 'game.cfg' cannot be registered");
  return false;
}

dsSTRING apInitDumpFolder() { return dsPathJoin4(apCfgVars::Telemetry_Path.CStr(), "Dumps"); }

bool apInit(apSERVICE_REGISTRY &registry) {
  apAPP_SETTINGS *settings = registry.Get<apAPP_SETTINGS>();
  const apINIT_HOOKS *hooks = registry.Get<apINIT_HOOKS>();
  dsSTRING configName;

  // The command line: options, the start-up console lines, the config name.
  // A store launcher's line is rewritten into start-up settings, each value a
  // whole argument, so no value can turn into a console command of its own.
  apSTARTUP_CMDLINE line;
  dsARRAY<dsSTRING> launcherArgs;
  if (settings) {
    if (!settings->args.IsEmpty()) line.args = &settings->args;
    else if (apConvertEpicArgs(settings->commandLine.CStr(), launcherArgs)) line.args = &launcherArgs;
    else line.text = settings->commandLine.CStr();
  }
  if (!apCmdLineParse(line, configName)) return false;
  if (!apPlatformInit(registry)) return false;
  settings = registry.Get<apAPP_SETTINGS>();
  if (!EarlyModulesStartup()) return false;
  RunHooks(registry, hooks, 0);

  // The configuration document, then the variables registered so far. The
  // document loads through the reload path, so start-up and a reload share one
  // failure policy: a document that cannot be loaded is reported on "cfg",
  // nothing is applied and start-up fails here. A program that registered no
  // component of its own starts from the client's embedded defaults.
  apCfgRegisterEngineVars();
  apConsoleRegisterVars();
  if (!apRegisterEmbeddedConfig(registry, apCFG_RESOURCE_CLIENT)) return false;
  apCFG_FILE *component = registry.Get<apCFG_FILE>();
  if (!apCfgReload(*component, configName.CStr())) return false;
  const char *name = component->name.CStr();
  apCfgRegisterConsoleProvider();

  if (!apSandboxInit(name)) return false;
  // A component without a storage of its own takes the sandbox's, which
  // exists only from here on; otherwise the saved sections could neither load
  // nor save.
  if (apCONFIG *config = apGetConfig(); config && !config->header.storage)
    config->header.storage = apCfgMakeDefaultStorage();
  // Saved sections: every saveMap entry; per-user sections come later.
  apCfgLoadSectionsNoApply("");
  apCfgVarsApply();
  if (!apCommandsInit()) return false;
  apStartupArgsSetCommandRunner(apConsoleRunLines);
  apStartupArgsInit();
  RunHooks(registry, hooks, 1);

  // What every crash report says about the program, and where dumps go.
  apERROR_REPORT_INFO &report = apGetErrorReportInfo();
  report.appName = settings ? settings->projectName : dsSTRING();
  report.version = settings ? settings->buildVersion : dsSTRING();
  report.buildLabel = apBUILD_CONFIGURATION_NAME;
  report.dumpsRoot = apInitDumpFolder();
  if (apCfgVars::ShowErrors_CrashHandlerSilentMode.Get()) apErrorsUseSilentHandler();
  RunHooks(registry, hooks, 2);

  // The project environment comes before the start-up console lines, which
  // may read it. A project without one still starts: the load logs why.
  apProjectEnvLoad("", settings ? settings->projectFolder.CStr() : "");

  // The start-up console lines ("--startup" sets, execs, raw commands).
  if (apSTARTUP_ARGS *args = apGetStartupArgs()) args->RunCommands(0);
  RunHooks(registry, hooks, 3);

  apDelayedErrorsFlush();
  apCONFIG *config = apGetConfig();
  if (!apLogInitFromConfig(config ? apCfgGetValue(config, "Log") : dsJSON())) return false;
  RunHooks(registry, hooks, 4);

  const char *project = settings ? settings->projectName.CStr() : "";
  apLOG_TAGGED(apLOG_LEVEL_MESSAGE, "diag/timezero", "TIMEZERO", "Start time: %lld",
               static_cast<long long>(apGetLogger().StartTime()));
  apLOG_TAGGED(apLOG_LEVEL_MESSAGE, "diag/project_name", "PROJECT_NAME", "Project name: %s", project);
  // Assertion switches; call stacks of logged assertions need the symbols.
  apAssertReadSwitches();
  if ((apAssertGetSwitches() & apASSERT_LOG_CALLSTACK) && !apCallstackSymbolsInit(0))
    apLOG(apLOG_LEVEL_ERROR, "ap/init", "Failed to load symbols for getting callstack");
  RunHooks(registry, hooks, 7);
  apSpikeCreate();
  return true;
}

bool apShutdown(apSERVICE_REGISTRY &registry) {
  apSpikeDestroy();
  // What was logged but not yet handed to the handlers reaches the files first.
  apLogUpdateIfReady();
  apLogShutdown();
  apStartupArgsFree();
  apProjectEnvFree();
  // The console the runner feeds is shut down below, and the sandbox folder
  // and its storage belong to this start-up: none may outlive it into a later
  // one.
  apStartupArgsSetCommandRunner(nullptr);
  apSandboxSetFolder("");
  apCfgSetDefaultStorageFactory(nullptr);
  apCfgShutdown();
  apCommandsShutdown();
  apConsoleClearProviders();
  EarlyModulesShutdown();
  apDelayedErrorsDestroy();
  return apPlatformShutdown(registry);
}

void apSaveAllSections() {
  apCONFIG *config = apGetConfig();
  if (!config) return;
  for (const apCFG_SAVE_ENTRY &entry : config->header.saveMap) apCfgSaveSection(config, entry.key.CStr(), true);
}

void apQuitWhileLoading(apSERVICE_REGISTRY &registry, int32_t exitCode) {
  apLOG(apLOG_LEVEL_MESSAGE, "ap/init", "Quit requested while loading: saving settings and shutting down");
  apSaveAllSections();
  apShutdown(registry);
  exit(exitCode);
}
