// The engine start-up table: the client and dedicated-server step lists as
// data, the step registry and the done sequences.
#include "gs/startup/gs_engine_table.h"

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/startup/ap_service_registry.h"
#include "gs/engine_control/gs_eng_ctrl.h"
#include "gs/startup/gs_app_state.h"
#include "gs/strings/gs_strings.h"
#include "gs/subtitles/gs_subtitles.h"
#include "kvl_game/json/kvl_game_json.h"

uint32_t gsWindowStateFlags = 0;

namespace {

// ---------------------------------------------------------------------------
// The step registry
// ---------------------------------------------------------------------------

struct STEP_SLOT {
  const char *name = nullptr;
  gsENGINE_STEP_INIT init;
  gsENGINE_STEP_DONE done;
};

constexpr int32_t kMaxSteps = 192;
STEP_SLOT g_steps[kMaxSteps];
int32_t g_stepCount = 0;
bool g_builtInsInstalled = false;

void DefaultReporter(const char *stepName) { apFatalErrorText(apLOCATION(""), stepName); }
gsSTEP_FAILURE_REPORTER g_reporter = DefaultReporter;
gsERROR_TEXT_DISPLAY g_errorTextDisplay = nullptr;

bool NothingToStart(apSERVICE_REGISTRY &) { return true; }
bool StringsStep(apSERVICE_REGISTRY &) { return gsStringsInit(); }
bool SubtitlesStep(apSERVICE_REGISTRY &) { return gsSUBTITLES::Init(); }
void SubtitlesDone(apSERVICE_REGISTRY &) { gsSUBTITLES::Done(); }
bool EngCtrlStep(apSERVICE_REGISTRY &registry) {
  const apAPP_SETTINGS *app = registry.Get<apAPP_SETTINGS>();
  return gsEngCtrlInit(app ? app->projectName : dsSTRING());
}
void EngCtrlDone(apSERVICE_REGISTRY &) { gsEngCtrlDone(); }
bool JsonStep(apSERVICE_REGISTRY &) { return gsJsonInit(); }
void JsonDone(apSERVICE_REGISTRY &) { gsJsonDone(); }

STEP_SLOT *FindSlot(const char *name) {
  for (int32_t i = 0; i < g_stepCount; ++i)
    if (std::strcmp(g_steps[i].name, name) == 0) return &g_steps[i];
  return nullptr;
}

bool Install(const char *name, const gsENGINE_STEP_INIT &init, const gsENGINE_STEP_DONE &done) {
  STEP_SLOT *slot = FindSlot(name);
  if (!slot) {
    if (g_stepCount == kMaxSteps) {
      apLOG(apLOG_LEVEL_ERROR, "engine/startup", "No room for the start-up step '%s'", name);
      return false;
    }
    slot = &g_steps[g_stepCount++];
    slot->name = name;
  }
  slot->init = init;
  slot->done = done;
  return true;
}

void InstallBuiltIns() {
  if (g_builtInsInstalled) return;
  g_builtInsInstalled = true;
  // Steps with nothing to start on this platform.
  for (const char *name : {"gsInitInstCounter", "gsAutomationJobInit", "gsDbgUiInit", "gmVXTimeShiftInit",
                           "gmVXCountersInit", "gmVXTextureManagerInit", "gmVXSceneEditorInit", "gsUiStatInit",
                           "gsElapsedTimeInit", gsSTEP_UNNAMED_EMPTY})
    Install(name, NothingToStart, nullptr);
  Install("gsStringsInit", StringsStep, nullptr);
  Install("gsSUBTITLES::Init", SubtitlesStep, SubtitlesDone);
  Install("gsEngCtrlInit", EngCtrlStep, EngCtrlDone);
  Install("gsJsonInit", JsonStep, JsonDone);
}

bool RunInit(const char *name, apSERVICE_REGISTRY &registry) {
  InstallBuiltIns();
  STEP_SLOT *slot = FindSlot(name);
  return !slot || !slot->init || slot->init(registry);
}

void RunDone(const char *name, apSERVICE_REGISTRY &registry) {
  InstallBuiltIns();
  STEP_SLOT *slot = FindSlot(name);
  if (slot && slot->done) slot->done(registry);
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

enum KIND : uint8_t {
  REPORTED,     // a named step: a failure is reported by its name
  QUIET,        // a failure stops the table without a report
  ACTION,       // runs; its result is not checked
  QUIT_CHECK,   // stops the table when the quit flag is set
  SET_APP,      // sets bits of the application state word
  SET_WINDOW,   // sets bits of gsWindowStateFlags
  LOW_VIOLENCE, // the window word's low-violence bit after the configuration
  MAKE_STRINGS, // creates the string table
};

struct ENTRY {
  KIND kind;
  const char *name;
  uint32_t bits;
};

#define R(name) {REPORTED, name, 0}
#define Q(name) {QUIET, name, 0}
#define A(name) {ACTION, name, 0}
#define QUIT {QUIT_CHECK, nullptr, 0}

const ENTRY kClientTable[] = {
    // Preamble: the singletons every later step relies on.
    {MAKE_STRINGS, nullptr, 0}, A(gsSTEP_LEVEL_SYSTEM_CREATE), A(gsSTEP_GAME_RENDERER), A(gsSTEP_SYS_CFG),
    {SET_APP, nullptr, gsAPP_ENGINE_STARTED}, A(gsSTEP_ERROR_TEXT_DISPLAY),
    {SET_APP, nullptr, gsAPP_STARTUP_UNFINISHED | gsAPP_STARTUP_RUNNING}, {SET_WINDOW, nullptr, gsWINDOW_STARTUP},
    {LOW_VIOLENCE, nullptr, 0},
    // The steps.
    R("gsMT_InitJobMng"), Q(gsSTEP_APP_WINDOW), R("gsVideoInit"), R("gsMT_InitJobMngVideo"), R("gsCfgBiReportInit"),
    R("gsKvlSystemInit"), R("gsInitInstCounter"), Q("gsStringsInit"), R("gsResInit"), Q(gsSTEP_UNNAMED_EMPTY),
    R("gsSceneHierCalcInit"), R("gsSceneTransformInit"), R("gsMsgInit"), R("iaInit"), R("gsAutomationJobInit"),
    R("gsInstConstructorMngInit"), R("propInit"), R("propSfxInit"), R("propVfxInit"), R("gsConfigManagerInit"),
    R("gsKvlTimeInfoInit"), R("gsFileSystemInit"), R("gsCameraSysInit"), R("gsJsonInit"), R("gsOutlineInit"),
    R("gsDissolveInit"), R("gsFresnelHighlightInit"), R("gsHighlightInit"), R("gsDbgUiInit"), R("gsQualityLevelInit"),
    R("gsTplLoadingInit"), R("gsShaderCacheInit"), QUIT, R("gsDomInit"), R("gmVXTimeShiftInit"), R("sfxInit"),
    R("rendSeethruInit"), R("gsDomainSysInit"), R("gsMaterialsInit"), R("domLightInit"), R("domMistInit"),
    R("waterInit"), R("gmEffectInit"), R("gsCompoundSfxMngInit"), R("gsMathPackageInit"), R("scnOBBLoaderInit"),
    A(gsSTEP_OBB_ON_DESTROY_LEVEL), R("gsRenderSysInit"), R("gsLIGHT_MANAGER::Init"), R("gsVideoPlayerInit"), QUIT,
    Q(gsSTEP_LEVEL_SYSTEM_INIT), R("wfxInit"), R("gsFogInit"), R("gsEngCtrlInit"), R("gsSUBTITLES::Init"), QUIT,
    R("gsFlareInit"), R("propAnimInit"), R("grsInit"), R("gsLIGHT_ZONES::Register"), R("gsPresetSysInit"),
    R("gsDebugPrimManagerInit"), {SET_APP, nullptr, gsAPP_ACTIVE | gsAPP_ACTIVATE_REQUESTED}, A(gsSTEP_ACTIVATE),
    R("gmVXCountersInit"), R("gsTrackerInit"), R("gmVXTextureManagerInit"), R("gmVXSceneViewerInit"),
    R("gmVXSceneEditorInit"), R("gsKvlTagManagerInit"), R("gsScannerInit"), R("gsScannerCommonInit"),
    R("gsConstraintSysInit"), R("gsScreenShotInit"), R("gsAimAssistInit"), R("gsUiStatInit"),
    R("kvlVisibilityTableInit"), R("gsTimerInit"), R("gsElapsedTimeInit"), R("gsKvlRenderVisibilityInit"),
    R("gsRaycastsPrepareJobInit"), A(gsSTEP_HARDWARE_REPORT),
};

const ENTRY kServerTable[] = {
    Q(gsSTEP_RESOURCE_BUFFER_ALLOCATOR), {SET_APP, nullptr, gsAPP_STARTUP_UNFINISHED | gsAPP_STARTUP_RUNNING},
    Q(gsSTEP_ERROR_TEXT_DISPLAY), {LOW_VIOLENCE, nullptr, 0}, Q("gsCfgBiReportInit"), Q("gsMT_InitJobMng"),
    {SET_WINDOW, nullptr, gsWINDOW_STARTUP}, Q("gsKvlSystemInit"), Q("gsStringsInit"), R("gsResInit"),
    Q(gsSTEP_UNNAMED_EMPTY), Q("gsSceneHierCalcInit"), Q("gsSceneTransformInit"), Q("gsMsgInit"), Q("iaInit"),
    Q("gsAutomationJobInit"), Q("gsInstConstructorMngInit"), Q("propInit"), Q("gsCameraSysInit"),
    Q("gsOutlineInit"), Q("gsConfigManagerInit"), Q("gsTplLoadingInit"), Q("gsShaderCacheInit"),
    R("gsFileSystemInit"), R("gsJsonInit"), QUIT, Q("gsDomInit"), Q("gmVXSceneViewerInit"), Q("gmVXTimeShiftInit"),
    Q("gmVXCountersInit"), Q("gsDomainSysInit"), Q("gsMathPackageInit"), QUIT, Q(gsSTEP_LEVEL_SYSTEM_CREATE),
    Q(gsSTEP_LEVEL_SYSTEM_INIT), Q("gsEngCtrlInit"), QUIT, Q("propAnimInit"), Q("grsInit"), Q("gsPresetSysInit"),
    {SET_APP, nullptr, gsAPP_ACTIVE}, Q("gsTrackerInit"), Q("gsKvlTagManagerInit"), Q("gsScannerInit"),
    Q("gsScannerCommonInit"), Q("gsConstraintSysInit"), Q(gsSTEP_CONSOLE_DEBUG_DRAW), R("kvlVisibilityTableInit"),
    R("gsTimerInit"), R("gsElapsedTimeInit"), R("gsKvlRenderVisibilityInit"), R("gsRaycastsPrepareJobInit"),
    R("scnOBBLoaderInit"), A(gsSTEP_OBB_ON_DESTROY_LEVEL),
};

#undef R
#undef Q
#undef A
#undef QUIT

// Shut-down parts, in order; steps without one are left out.
const char *const kClientDone[] = {
    "gsRaycastsPrepareJobInit", "gsKvlRenderVisibilityInit", "gsElapsedTimeInit", "gsTimerInit",
    "kvlVisibilityTableInit", "gsUiStatInit", "gsAimAssistInit", "gsDebugPrimManagerInit", "gsLIGHT_MANAGER::Init",
    "gsPresetSysInit", "gsFogInit", "gsSUBTITLES::Init", "gsEngCtrlInit", "gsTrackerInit", "propAnimInit",
    "gsFlareInit", "gsDomainSysInit", "gsVideoPlayerInit", gsSTEP_LEVEL_SYSTEM_CREATE, gsSTEP_GAME_RENDERER_SHUTDOWN,
    "rendSeethruInit", "sfxInit", "scnOBBLoaderInit", "gsMathPackageInit", "wfxInit", "gsCompoundSfxMngInit",
    "gmEffectInit", "grsInit", "waterInit", "gsMaterialsInit", "propVfxInit", "propSfxInit", "propInit",
    "gsInstConstructorMngInit", "gsAutomationJobInit", "gmVXSceneEditorInit", "gmVXSceneViewerInit",
    "gmVXTimeShiftInit", "gmVXTextureManagerInit", "gmVXCountersInit", "iaInit", "gsOutlineInit", "gsDissolveInit",
    "gsFresnelHighlightInit", "gsHighlightInit", "gsCameraSysInit", gsSTEP_UNNAMED_EMPTY, "gsResInit", "gsJsonInit",
    "gsFileSystemInit", "gsKvlTimeInfoInit", "gsConfigManagerInit", "gsMT_InitJobMngVideo", "gsCfgBiReportInit",
    "gsVideoInit", gsSTEP_APP_WINDOW, "gsTplLoadingInit", "gsQualityLevelInit", "gsDbgUiInit", "gsMT_InitJobMng",
    "gsMsgInit", "gsSceneTransformInit", "gsSceneHierCalcInit", "gsKvlTagManagerInit", "gsScannerInit",
    "gsScannerCommonInit", "gsConstraintSysInit", "gsKvlSystemInit", gsSTEP_GAME_RENDERER, gsSTEP_SYS_CFG,
};

const char *const kServerDone[] = {
    "scnOBBLoaderInit", "gsRaycastsPrepareJobInit", "gsKvlRenderVisibilityInit", "gsElapsedTimeInit", "gsTimerInit",
    "kvlVisibilityTableInit", gsSTEP_CONSOLE_DEBUG_DRAW, "gsConstraintSysInit", "gsScannerInit",
    "gsScannerCommonInit", "gsKvlTagManagerInit", "gsTrackerInit", "gsPresetSysInit", "grsInit", "propAnimInit",
    "gsEngCtrlInit", gsSTEP_LEVEL_SYSTEM_CREATE, "gsMathPackageInit", "gsJsonInit", "gsFileSystemInit",
    "gsDomainSysInit", "gmVXSceneEditorInit", "gmVXCountersInit", "gmVXTimeShiftInit", "gmVXSceneViewerInit",
    "gsTplLoadingInit", "gsOutlineInit", "gsCameraSysInit", "propInit", "gsInstConstructorMngInit",
    "gsAutomationJobInit", "iaInit", "gsMsgInit", "gsSceneTransformInit", "gsSceneHierCalcInit", gsSTEP_UNNAMED_EMPTY,
    "gsResInit", "gsMT_InitJobMng", "gsKvlSystemInit", "gsCfgBiReportInit", gsSTEP_ERROR_TEXT_DISPLAY,
    gsSTEP_RESOURCE_BUFFER_ALLOCATOR,
};

template <int32_t N>
bool RunTable(const ENTRY (&table)[N], apSERVICE_REGISTRY &registry) {
  for (const ENTRY &e : table) {
    switch (e.kind) {
      case MAKE_STRINGS:
        if (!gsStringsGet()) gsStringsSet(new gsSTRINGS);
        break;
      case SET_APP:
        gsSetAppState(e.bits);
        break;
      case SET_WINDOW:
        gsWindowStateFlags |= e.bits;
        break;
      case LOW_VIOLENCE:
        if (apCfgVars::CONFIG_isLowViolence.Get()) gsWindowStateFlags |= gsWINDOW_LOW_VIOLENCE;
        else gsWindowStateFlags &= ~gsWINDOW_LOW_VIOLENCE;
        break;
      case QUIT_CHECK:
        if (gsIsQuitRequested()) return false;
        break;
      case ACTION:
        RunInit(e.name, registry);
        break;
      case QUIET:
        if (!RunInit(e.name, registry)) return false;
        break;
      case REPORTED:
        if (RunInit(e.name, registry)) break;
        if (std::strcmp(e.name, "gsVideoInit") == 0)
          gsShowErrorText("Your video card or driver does not support DirectX11.");
        g_reporter(e.name);
        return false;
    }
  }
  return true;
}

template <int32_t N>
int32_t ListNames(const ENTRY (&table)[N], const char **names, bool *reported, int32_t capacity) {
  int32_t n = 0;
  for (const ENTRY &e : table) {
    if (e.kind != REPORTED && e.kind != QUIET && e.kind != ACTION) continue;
    if (n < capacity) {
      if (names) names[n] = e.name;
      if (reported) reported[n] = e.kind == REPORTED;
    }
    ++n;
  }
  return n;
}

}  // namespace

bool gsSetEngineStep(const char *name, const gsENGINE_STEP_INIT &init, const gsENGINE_STEP_DONE &done) {
  InstallBuiltIns();
  return name && Install(name, init, done);
}

void gsResetEngineSteps() {
  for (int32_t i = 0; i < g_stepCount; ++i) g_steps[i] = STEP_SLOT();
  g_stepCount = 0;
  g_builtInsInstalled = false;
  InstallBuiltIns();
}

void gsSetStepFailureReporter(gsSTEP_FAILURE_REPORTER reporter) {
  g_reporter = reporter ? reporter : DefaultReporter;
}

void gsSetErrorTextDisplay(gsERROR_TEXT_DISPLAY display) { g_errorTextDisplay = display; }

void gsShowErrorText(const char *text) {
  if (g_errorTextDisplay) g_errorTextDisplay(text);
  else apLOG(apLOG_LEVEL_ERROR, "engine/startup", "%s", text);
}

dsARRAY<gsPRE_INIT_CALLBACK> &gsGetPreInitCallbacks() {
  static dsARRAY<gsPRE_INIT_CALLBACK> callbacks;
  return callbacks;
}

int32_t gsEngineTableStepNames(bool server, const char **names, bool *reported, int32_t capacity) {
  return server ? ListNames(kServerTable, names, reported, capacity)
                : ListNames(kClientTable, names, reported, capacity);
}

bool gsDebugInit(apSERVICE_REGISTRY &) { return true; }

bool gsInitClient(apSERVICE_REGISTRY &registry) { return RunTable(kClientTable, registry); }
bool gsInitServer(apSERVICE_REGISTRY &registry) { return RunTable(kServerTable, registry); }

bool gsInit(apSERVICE_REGISTRY &registry) {
  // The application word keeps what came before (a quit asked for by a
  // signal during the earlier steps stays asked for).
  gsWindowStateFlags = 0;
  if (!gsDebugInit(registry)) {
    g_reporter("gsDebugInit");
    return false;
  }
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get()) {
    if (gsInitServer(registry)) return true;
    g_reporter("gsInitServer");
    return false;
  }
  // Re-read the count each time: a callback may add another.
  dsARRAY<gsPRE_INIT_CALLBACK> &callbacks = gsGetPreInitCallbacks();
  for (int32_t i = 0; i < callbacks.Length(); ++i) callbacks[i]();
  return gsInitClient(registry);
}

void gsDoneClient(apSERVICE_REGISTRY &registry) {
  for (const char *name : kClientDone) RunDone(name, registry);
  gsStringsDone();
}

void gsDoneServer(apSERVICE_REGISTRY &registry) {
  for (const char *name : kServerDone) RunDone(name, registry);
  // The server's table made the string table in its strings step.
  gsStringsDone();
}

void gsDone(apSERVICE_REGISTRY &registry) {
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get()) gsDoneServer(registry);
  else gsDoneClient(registry);
}
