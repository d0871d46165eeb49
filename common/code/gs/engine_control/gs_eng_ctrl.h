// Engine control: the engine's link to the script object that stands for the
// game at the top level. Engine events become calls of that object's script
// members (known by their registration hashes); level requests, command
// lists and the per-frame flag go the other way.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"

// Script members of the engine-control object, by registration hash.
enum : uint32_t {
  gsENG_CTRL_ON_ACTIVATE = 0x84174E2A,
  gsENG_CTRL_ON_DEACTIVATE = 0x266ECCA8,
  gsENG_CTRL_ON_WINDOW_MODE = 0x4D4B4C43,       // (old mode, new mode)
  gsENG_CTRL_ON_LEVEL_LEAVE = 0xFEAC1DFE,       // (current level name)
  gsENG_CTRL_ON_LEVEL_LOAD = 0xB8600D71,        // (new level name)
  gsENG_CTRL_ON_LEVEL_LOADED = 0x6FE950DB,      // (level name)
  gsENG_CTRL_ON_LEVEL_DESTROY = 0x3CCE2B5E,     // (level name)
  gsENG_CTRL_ON_LEVEL_DESTROYED = 0xA6978266,
  gsENG_CTRL_ON_SHADER_WAIT = 0xAFE50C1D,       // (taken, count)
  gsENG_CTRL_ON_SHADER_READY = 0xD8A4B7DE,
  gsENG_CTRL_ON_DISPLAY_CHANGED = 0x08B4AEEF,
  gsENG_CTRL_ON_FIRST_FRAME = 0x0F7BF908,       // (current level name)
  gsENG_CTRL_ON_LOADING_START = 0x6CFC04A2,     // (resources to load)
  gsENG_CTRL_ON_LOADING_PROGRESS = 0x872BD9AE,  // (resources finished)
  gsENG_CTRL_ON_LOADING_TEXT = 0x2A52F47B,      // (text)
};

// The arguments of one member call.
struct gsENG_CTRL_ARGS {
  int32_t a = 0;
  int32_t b = 0;
  dsSTRING text;
};

// The script object "kvlEngineCtrl" as engine control sees it: the script
// binding implements it by calling the member of that registration hash.
class gsENG_CTRL_SCRIPT : public dsWEAK_TARGET {
public:
  virtual void CallMember(uint32_t memberHash, const gsENG_CTRL_ARGS &args) = 0;
  bool beingDestroyed = false;
};

// The level manager as engine control uses it.
class gsLEVEL_MANAGER {
public:
  virtual ~gsLEVEL_MANAGER() = default;
  virtual bool CanLoadLevel(const dsSTRING &name) = 0;
  virtual bool IsLevelLoaded() = 0;
  virtual dsSTRING GetCurrentLevelName() = 0;
  virtual void UnloadLevel() = 0;
  // scenePath: the name with the extension "scn"; false when refused.
  virtual bool LoadLevel(const dsSTRING &name, const dsSTRING &scenePath) = 0;
};
void gsSetLevelManager(gsLEVEL_MANAGER *manager);

/*
  gsENG_CTRL: one process-wide object, counted; the script object is held
  weakly, so every notification is skipped once it is gone or being
  destroyed.
*/
class gsENG_CTRL {
public:
  explicit gsENG_CTRL(const dsSTRING &projectName);
  void AddRef() { ++refCount; }
  void Release();

  void SetScriptObject(gsENG_CTRL_SCRIPT *object) { script.Set(object); }
  gsENG_CTRL_SCRIPT *GetScriptObject() const { return script.Get(); }
  // Calls the member unless the script object is gone or being destroyed.
  void Notify(uint32_t memberHash, const gsENG_CTRL_ARGS &args = gsENG_CTRL_ARGS());
  void Notify(uint32_t memberHash, int32_t a, int32_t b = 0);
  void Notify(uint32_t memberHash, const dsSTRING &text);

  int32_t refCount = 1;
  dsWEAK_PTR<gsENG_CTRL_SCRIPT> script;
  uint8_t frameFlag = 0;
  dsSTRING projectName;
  int32_t ownerId = 0;
  int32_t driverValue = 0;

private:
  ~gsENG_CTRL() = default;
};

gsENG_CTRL *gsGetEngCtrl();

// Start-up step and its shut-down part.
bool gsEngCtrlInit(const dsSTRING &projectName);
void gsEngCtrlDone();
// The very start of every frame: clears the per-frame flag and copies the
// video driver's current value.
void gsEngCtrlFrameStep(int32_t driverValue);
// The update step: serves a pending level request.
void gsEngCtrlUpdate();
// The render thread after a present: the armed first-frame check runs once.
void gsEngCtrlOnPresent();

// Levels
bool gsCanLoadLevel(const dsSTRING &name);
// Served at once while the script entry point runs, the start-up phase runs
// or quit is requested; otherwise at the next update step.
void gsRequestLevel(const dsSTRING &name);
void gsChangeLevel(const dsSTRING &name);
dsSTRING gsGetCurrentLevelName();
const dsSTRING &gsGetPendingLevelName();
bool gsIsLevelUnloadPending();

// Callback lists of the level change, in the order they run.
typedef void (*gsLEVEL_CHANGE_CALLBACK)();
dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetBeforeLevelChangeCallbacks();
dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetLevelChangeCallbacks();
dsARRAY<gsLEVEL_CHANGE_CALLBACK> &gsGetAfterLevelChangeCallbacks();

// Command lists: every handler gets the texts and the flag.
typedef void (*gsCOMMAND_LIST_HANDLER)(const dsARRAY<dsSTRING> &commands, bool flag);
dsARRAY<gsCOMMAND_LIST_HANDLER> &gsGetCommandListHandlers();
void gsRunCommandList(const dsARRAY<dsSTRING> &commands, bool flag);

// Application state bit: the script entry point is being called.
constexpr uint32_t gsAPP_IN_SCRIPT_ENTRY = 0x20000;
