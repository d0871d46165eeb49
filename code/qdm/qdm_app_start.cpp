// The entry point's work: version answer, registry, configuration source,
// signals, frame limits and the driver.
#include "qdm/qdm_app_start.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/errors/ap_game_crash_handler.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_library.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/startup/ap_init.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/m3d/m3d_init.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_application.h"
#include "gs/app/gs_driver.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/engine_control/gs_quality_settings.h"
#include "qdm/auto_qdm_init_components.h"
#include "qdm_game/hardware/qdm_hardware_policy.h"

static const char kChannel[] = "engine/startup";

// The art build the data was made from; the version text carries it.
static apCFG_VAR_STRING g_artChangelist("Level.ArtChangelist", "5294963");

qdmCOMMAND_LINE qdmMakeCommandLine(int argc, const char *const *argv) {
  qdmCOMMAND_LINE line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (line.text.NotEmpty()) line.text += ' ';
    line.text += argv[i];
    line.args.Add(dsSTRING(argv[i]));
  }
  return line;
}

bool qdmIsVersionQuery(const qdmCOMMAND_LINE &line) {
  static const char kNeedle[] = "-version";
  const char *text = line.text.CStr();
  const size_t n = strlen(text), m = sizeof(kNeedle) - 1;
  for (size_t i = 0; i + m <= n; ++i) {
    size_t k = 0;
    while (k < m && tolower(static_cast<unsigned char>(text[i + k])) == kNeedle[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

static const dsSTRING *ValueOf(const qdmCOMMAND_LINE &line, int32_t i) {
  return i + 1 < line.args.Length() ? &line.args[i + 1] : nullptr;
}

bool qdmParseRunOptions(const qdmCOMMAND_LINE &line, qdmRUN_OPTIONS &out, dsSTRING &error) {
  out = qdmRUN_OPTIONS();
  for (int32_t i = 0; i < line.args.Length(); ++i) {
    const char *arg = line.args[i].CStr();
    while (*arg == '-') ++arg;
    if (line.args[i].CStr()[0] != '-') continue;
    if (strcmp(arg, "dedicated") == 0) {
      out.dedicated = true;
    } else if (strcmp(arg, "frames") == 0 || strcmp(arg, "seconds") == 0) {
      const dsSTRING *value = ValueOf(line, i);
      char *end = nullptr;
      const double v = value ? strtod(value->CStr(), &end) : 0.0;
      if (!value || end == value->CStr() || *end || v < 0 || v > 1e9) {
        error = dsSTRING::Format("-%s needs a non-negative number", arg);
        return false;
      }
      if (arg[0] == 'f') out.maxFrames = static_cast<int32_t>(v);
      else out.maxSeconds = v;
      ++i;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Registry and start-up hooks
// ---------------------------------------------------------------------------

// The dedicated server runs headless on its embedded document: no packages,
// a fixed frame rate, and the sample game logic's entry module (main.main,
// data/main) compiled from source until the game's own server scripts
// exist. Start-up options ("-startup -set ...") run after this and still win.
static void ApplyHeadlessServerSettings() {
  apCONFIG *config = apGetConfig();
  if (!config) return;
  config->SetBool("Multiplayer.IsDedicatedServer", true);
  config->SetBool("Preload.usePaks", false);
  config->SetBool("KVL.Loading.UseKVLBundle", false);
  config->SetString("CONFIG.kvlEntryPointModuleName", "main.main");
  float cap = 0.0f;
  if (!config->tree.Get("CONFIG").Get("maxFpsValue").TryGetFloat(cap) || cap <= 0.0f)
    config->SetFloat("CONFIG.maxFpsValue", 24.0f);
}

void qdmFillRegistry(apSERVICE_REGISTRY &registry, const qdmCOMMAND_LINE &line, const qdmRUN_OPTIONS &options) {
  auto *settings = new apAPP_SETTINGS();
  settings->projectName = qdmPROJECT_NAME;
  settings->projectFolder = "game/client";
  settings->buildVersion = qdmBUILD_VERSION;
  settings->secondName = qdmPROJECT_NAME;
  settings->commandLine = line.text;
  settings->args = line.args;
  registry.Put(settings);

  auto *hooks = new apINIT_HOOKS();
  const bool dedicated = options.dedicated;
  // Before the configuration loads: "game.cfg" over the embedded document.
  hooks->lists[0].Add(apINIT_HOOK([dedicated](apSERVICE_REGISTRY &r) {
    apRegisterEmbeddedConfig(r, dedicated ? apCFG_RESOURCE_SERVER : apCFG_RESOURCE_CLIENT);
  }));
  // After the start-up options: the version text, and the server's settings.
  hooks->lists[1].Add(apINIT_HOOK([dedicated](apSERVICE_REGISTRY &r) {
    if (apAPP_SETTINGS *s = r.Get<apAPP_SETTINGS>())
      s->buildVersion = dsSTRING::Format("%s/%s", qdmBUILD_VERSION, g_artChangelist.Get().CStr());
    if (dedicated) ApplyHeadlessServerSettings();
  }));
  // Once the project environment is known: the game's crash handler, when
  // "ShowErrors.SkinkErrorHandler" asks for it.
  if (!options.inProcessServer)
    hooks->lists[3].Add(apINIT_HOOK([](apSERVICE_REGISTRY &) { gsInstallCrashHandler(); }));
  registry.Put(hooks);
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

int32_t qdmVersionMain(const qdmCOMMAND_LINE &line) {
  apSERVICE_REGISTRY registry;
  qdmFillRegistry(registry, line, qdmRUN_OPTIONS());
  if (!apInit(registry)) {
    apShutdown(registry);
    return 1;
  }
  const apAPP_SETTINGS *settings = registry.Get<apAPP_SETTINGS>();
  const dsSTRING text = settings ? settings->buildVersion : dsSTRING(qdmBUILD_VERSION);
  puts(text.CStr());
  fflush(stdout);
  apShutdown(registry);
  return 0;
}

static void OnQuitSignal(int32_t) { gsRequestQuit(); }

// Ends the run by itself after a number of frames or a time. Checked after
// each frame's body, so that "-frames N" runs exactly N frames.
static int32_t g_maxFrames = 0;
static uint64_t g_deadlineMs = 0;

static void CheckRunLimits() {
  if (gsIsQuitRequested()) return;
  const int32_t done = gsGetFrameCounter() + 1;  // this frame is counted after its post-frame functions
  const bool framesDone = g_maxFrames > 0 && done >= g_maxFrames;
  const bool timeDone = g_deadlineMs != 0 && osGetTickCount64() >= g_deadlineMs;
  if (!framesDone && !timeDone) return;
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Run limit reached after %d frames: quitting", done);
  gsRequestQuit();
}

static void InstallRunLimits(const qdmRUN_OPTIONS &options) {
  if (options.maxFrames <= 0 && options.maxSeconds <= 0) return;
  g_maxFrames = options.maxFrames;
  g_deadlineMs = options.maxSeconds > 0 ? osGetTickCount64() + static_cast<uint64_t>(options.maxSeconds * 1000.0) : 0;
  gsGetFrameHub().AddPostFrameFunction(CheckRunLimits);
}

int32_t qdmApplicationStart(const qdmCOMMAND_LINE &line, const qdmRUN_OPTIONS &options) {
  apSERVICE_REGISTRY registry;
  qdmFillRegistry(registry, line, options);
  m3dInit();
  if (!osInstallQuitSignals(OnQuitSignal))
    fputs("qdm: SIGINT/SIGTERM handlers could not be installed\n", stderr);

  apAPP_DESC desc;
  desc.windowClassName = qdmPROJECT_NAME;
  desc.windowTitle = qdmPROJECT_NAME;
  desc.iconId = 102;
  // The client has a window and drains its messages; the headless server
  // runs the plain frame loop.
  if (options.dedicated) gsSetApplication(new apAPPLICATION(registry, desc));
  else gsSetApplication(new apWIN_APPLICATION(registry, desc));
  desc.startup = apAPP_STARTUP_FN(qdmStartupList);
  desc.teardown = apAPP_TEARDOWN_FN(qdmTeardownList);
  InstallRunLimits(options);

  // The game's hardware policy answers the quality and driver questions for
  // as long as the driver runs.
  static qdmHARDWARE_POLICY policy;
  gsSetHardwarePolicy(&policy);
  const bool ok = gsRunApplication(desc);
  gsSetHardwarePolicy(nullptr);
  if (!ok) {
    // The application object was not destroyed by the driver.
    delete gsGetApplication();
    gsSetApplication(nullptr);
  }
  osInstallQuitSignals(nullptr);
  return ok ? 0 : 1;
}

int32_t qdmMain(int argc, const char *const *argv) {
  const qdmCOMMAND_LINE line = qdmMakeCommandLine(argc, argv);
  if (qdmIsVersionQuery(line)) return qdmVersionMain(line);
  qdmRUN_OPTIONS options;
  dsSTRING error;
  if (!qdmParseRunOptions(line, options, error)) {
    fprintf(stderr, "qdm: %s\n", error.CStr());
    return 2;
  }
  return qdmApplicationStart(line, options);
}
