// Engine control: notifications to the script object, level requests and
// changes, command lists.
#include "gs/engine_control/gs_eng_ctrl.h"

#include "gs/engine_control/gs_eng_ctrl_kvl.h"
#include "gs/startup/gs_app_state.h"

namespace {

gsENG_CTRL *g_engCtrl = nullptr;
gsLEVEL_MANAGER *g_levels = nullptr;
int32_t g_nextOwnerId = 0;

dsSTRING g_pendingLevel;
bool g_unloadPending = false;
bool g_firstFrameCheckArmed = false;

}  // namespace

void gsSetLevelManager(gsLEVEL_MANAGER *manager) { g_levels = manager; }

gsENG_CTRL::gsENG_CTRL(const dsSTRING &projectName) : projectName(projectName), ownerId(++g_nextOwnerId) {}

void gsENG_CTRL::Release() {
  if (--refCount <= 0) delete this;
}

void gsENG_CTRL::Notify(uint32_t memberHash, const gsENG_CTRL_ARGS &args) {
  gsENG_CTRL_SCRIPT *object = script.Get();
  if (!object || object->beingDestroyed) return;
  object->CallMember(memberHash, args);
}

void gsENG_CTRL::Notify(uint32_t memberHash, int32_t a, int32_t b) {
  gsENG_CTRL_ARGS args;
  args.a = a;
  args.b = b;
  Notify(memberHash, args);
}

void gsENG_CTRL::Notify(uint32_t memberHash, const dsSTRING &text) {
  gsENG_CTRL_ARGS args;
  args.text = text;
  Notify(memberHash, args);
}

gsENG_CTRL *gsGetEngCtrl() { return g_engCtrl; }

bool gsEngCtrlInit(const dsSTRING &projectName) {
  gsENG_CTRL *previous = g_engCtrl;
  g_engCtrl = new gsENG_CTRL(projectName);
  if (previous) previous->Release();
  // When the script class loads (at once if it has), the global object
  // "kvlEngineCtrl" is made and tied to the new object.
  gsKvlEngCtrlRegister();
  return true;
}

void gsEngCtrlDone() {
  gsKvlEngCtrlUnregister();
  gsENG_CTRL *ctrl = g_engCtrl;
  g_engCtrl = nullptr;
  g_firstFrameCheckArmed = false;
  if (ctrl) ctrl->Release();
}

void gsEngCtrlFrameStep(int32_t driverValue) {
  if (!g_engCtrl) return;
  g_engCtrl->frameFlag = 0;
  g_engCtrl->driverValue = driverValue;
}

void gsEngCtrlOnPresent() {
  if (!g_firstFrameCheckArmed || !g_engCtrl) return;
  g_firstFrameCheckArmed = false;
  g_engCtrl->frameFlag = 1;
  g_engCtrl->Notify(gsENG_CTRL_ON_FIRST_FRAME, gsGetCurrentLevelName());
}

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetBeforeLevelChangeCallbacks() {
  static dsARRAY<gsLEVEL_CHANGE_CALLBACK> list;
  return list;
}
dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetLevelChangeCallbacks() {
  static dsARRAY<gsLEVEL_CHANGE_CALLBACK> list;
  return list;
}
dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetAfterLevelChangeCallbacks() {
  static dsARRAY<gsLEVEL_CHANGE_CALLBACK> list;
  return list;
}

bool gsCanLoadLevel(const dsSTRING &name) { return g_levels && g_levels->CanLoadLevel(name); }

dsSTRING gsGetCurrentLevelName() { return g_levels ? g_levels->GetCurrentLevelName() : dsSTRING(); }
const dsSTRING &gsGetPendingLevelName() { return g_pendingLevel; }
bool gsIsLevelUnloadPending() { return g_unloadPending; }

void gsChangeLevel(const dsSTRING &name) {
  for (gsLEVEL_CHANGE_CALLBACK f : gsGetBeforeLevelChangeCallbacks()) f();
  g_firstFrameCheckArmed = false;
  for (gsLEVEL_CHANGE_CALLBACK f : gsGetLevelChangeCallbacks()) f();
  bool wasLoaded = false;
  dsSTRING current;
  if (g_levels) {
    wasLoaded = g_levels->IsLevelLoaded();
    current = g_levels->GetCurrentLevelName();
    g_levels->UnloadLevel();
  }
  if (g_engCtrl && wasLoaded) g_engCtrl->Notify(gsENG_CTRL_ON_LEVEL_LEAVE, current);
  dsSTRING scenePath = name + ".scn";
  if (g_engCtrl) g_engCtrl->Notify(gsENG_CTRL_ON_LEVEL_LOAD, name);
  if (g_levels && g_levels->LoadLevel(name, scenePath) && g_engCtrl)
    g_engCtrl->Notify(gsENG_CTRL_ON_LEVEL_LOADED, g_levels->GetCurrentLevelName());
  g_firstFrameCheckArmed = true;
  for (gsLEVEL_CHANGE_CALLBACK f : gsGetAfterLevelChangeCallbacks()) f();
}

void gsRequestLevel(const dsSTRING &name) {
  const uint32_t now = gsAPP_IN_SCRIPT_ENTRY | gsAPP_STARTUP_RUNNING | gsAPP_QUIT;
  if (gsGetAppState() & now) {
    if (name.NotEmpty()) gsChangeLevel(name);
    else if (g_levels) g_levels->UnloadLevel();
    return;
  }
  if (name.NotEmpty()) {
    g_pendingLevel = name;
    g_unloadPending = false;
  } else {
    g_pendingLevel.Clear();
    g_unloadPending = true;
  }
}

void gsEngCtrlUpdate() {
  if (g_pendingLevel.NotEmpty()) {
    dsSTRING name = g_pendingLevel;
    g_pendingLevel.Clear();
    gsChangeLevel(name);
  }
  if (g_unloadPending) {
    g_unloadPending = false;
    if (g_levels) g_levels->UnloadLevel();
  }
}

// ---------------------------------------------------------------------------
// Command lists
// ---------------------------------------------------------------------------

dsARRAY<gsCOMMAND_LIST_HANDLER> &gsGetCommandListHandlers() {
  static dsARRAY<gsCOMMAND_LIST_HANDLER> list;
  return list;
}

void gsRunCommandList(const dsARRAY<dsSTRING> &commands, bool flag) {
  for (gsCOMMAND_LIST_HANDLER h : gsGetCommandListHandlers()) h(commands, flag);
}
