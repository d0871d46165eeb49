// The dedicated-server host of the game: the companion library's life and
// the frontend calls.
#include "gs/dll_server/dll_server_interface.h"

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_library.h"
#include "common/ap/os/ap_os_text.h"
#include "common/ds/ds_string.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/dll_server/dll_server_event_manager.h"
#include "gs/dll_server/dll_server_frontend.h"
#include "gs/dll_server/dll_server_kvl.h"
#include "platform/window/plat_window.h"

static const char kChannel[] = "dll_server";
static constexpr int32_t kMaxNameCharacters = 260;

static dllSERVER_FRONTEND *dllServerFrontend = nullptr;
static osLIBRARY g_library = nullptr;
static dllSERVER_CREATE_FN dllServerCreateFunc = nullptr;
static dllSERVER_DESTROY_FN dllServerDestroyFunc = nullptr;
static bool g_lastRunning = false;
// Tests put a library of their own in the companion's place (never scripts).
static dsSTRING g_libraryFileOverride;

void dllServerSetLibraryFileForTests(const char *fileName) {
  g_libraryFileOverride = dsSTRING(fileName ? fileName : "");
}

static void UnloadLibrary() {
  osFreeLibrary(g_library);
  g_library = nullptr;
  dllServerCreateFunc = nullptr;
  dllServerDestroyFunc = nullptr;
}

bool dllServerCreate(dsSTRING_REF dllName, bool startKvlOnInit, dsSTRING_REF cmdLine) {
  const dsSTRING name(dllName);
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "dllServerCreate dllName=<%s> startKvlOnInit=<%i> cmdLine=<%s>", name.CStr(),
        startKvlOnInit ? 1 : 0, cmdLine.CStr());
  if (dllServerFrontend) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "create dll server failed: dllServerFrontend already exist");
    return false;
  }
  char16_t wide[kMaxNameCharacters];
  if (!osAsciiToUnicode(name.CStr(), wide, kMaxNameCharacters)) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "osAsciiToUnicode for dllName(%s) failed", name.CStr());
    return false;
  }
  // Scripts choose the name: only the program's own server library is ever
  // loaded, never a file a script points at.
  if (strcmp(name.CStr(), dllSERVER_COMPANION_NAME) != 0) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "refused to load '%s': the server library is '%s'", name.CStr(),
          dllSERVER_COMPANION_NAME);
    return false;
  }
  if (g_library) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "server dll already loaded");
    return false;
  }
  const dsSTRING fileName =
      g_libraryFileOverride.IsEmpty() ? dsSTRING::Format("lib%s.so", name.CStr()) : g_libraryFileOverride;
  g_library = osLoadLibrary(fileName.CStr());
  if (!g_library) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "failed to load server dll ('%s'), last error = 0x%08x", name.CStr(), 0u);
    return false;
  }
  dllServerCreateFunc =
      reinterpret_cast<dllSERVER_CREATE_FN>(osGetLibrarySymbol(g_library, dllSERVER_CREATE_EXPORT));
  dllServerDestroyFunc =
      reinterpret_cast<dllSERVER_DESTROY_FN>(osGetLibrarySymbol(g_library, dllSERVER_DESTROY_EXPORT));
  if (!dllServerCreateFunc || !dllServerDestroyFunc) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "failed to find export functions");
    UnloadLibrary();
    return false;
  }
  dllSERVER_FRONTEND *frontend = dllServerCreateFunc();
  if (!frontend) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "dllServerCreateFunc failed");
    UnloadLibrary();
    return false;
  }
  // No level manager shares its level data in this engine yet: the server
  // loads its own.
  void *sharedLevelData = nullptr;
  if (!frontend->Start(cmdLine.CStr(), startKvlOnInit, sharedLevelData, dllServerGetEventManager())) {
    // A frontend that runs no server would answer every later call as if
    // one ran; give it back to its library and unload that.
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "dll server start failed");
    dllServerDestroyFunc();
    UnloadLibrary();
    return false;
  }
  dllServerFrontend = frontend;
  return true;
}

void dllServerDestroy(dsSTRING_REF reason) {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "dllServerDestroy reason=<%s>", reason.CStr());
  if (!dllServerFrontend) return;
  dllServerFrontend->Shutdown();
  dllServerDestroyFunc();
  dllServerFrontend = nullptr;
  UnloadLibrary();
}

bool dllServerStartKvl(dsSTRING_REF cmdLine) {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "dllServerStartKvl cmdLine=<%s>", cmdLine.CStr());
  if (!dllServerFrontend) {
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "start dll server kvl failed: dllServerFrontend does not exist");
    return false;
  }
  dllServerFrontend->StartKvl(cmdLine.CStr());
  return true;
}

void dllServerStopKvl() {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "dllServerStopKvl");
  if (dllServerFrontend) dllServerFrontend->StopKvl();
}

void dllServerFocusGained() {
  if (dllServerFrontend) dllServerFrontend->NotifyFocus(true);
}

void dllServerFocusLost() {
  if (dllServerFrontend) dllServerFrontend->NotifyFocus(false);
}

// The game's focus is its window's activation: the main-thread message
// hook sees the same activation messages the window handler acts on.
static void ForwardFocus(void *, uint32_t id, uint64_t wParam, uint64_t lParam) {
  if (id != platWM_ACTIVATEAPP) return;
  if (wParam != 0) dllServerFocusGained();
  else if (lParam != 0) dllServerFocusLost();
}

dllSERVER_FRONTEND *dllServerGetFrontend() { return dllServerFrontend; }

bool dllServerIsLibraryLoaded() { return g_library != nullptr; }

void dllServerUpdateThreadSettings() {
  using namespace apCfgVars;
  const bool running = dllServerFrontend && dllServerFrontend->IsKvlRunning();
  if (running == g_lastRunning) return;
  const int32_t engineMask = CONFIG_Threads_EngineAffinityMask.Get();
  const int32_t engineMaskWith = CONFIG_Threads_EngineAffinityMaskWithDllServer.Get();
  const int32_t renderMask = CONFIG_Threads_RenderMTAffinityMask.Get();
  const int32_t renderMaskWith = CONFIG_Threads_RenderMTAffinityMaskWithDllServer.Get();
  if (engineMaskWith != engineMask && engJobMng) engJobMng->SetAffinity(running ? engineMaskWith : engineMask);
  if (renderMaskWith != renderMask && gsRenderMTMng) gsRenderMTMng->SetAffinity(running ? renderMaskWith : renderMask);
  // The animation-hierarchy batch task whose worker count the third key
  // tunes is not part of this engine yet.
  g_lastRunning = running;
}

bool dllServerInterfaceInit(apSERVICE_REGISTRY &) {
  dllServerKvlInit();
  gsGetFrameHub().AddPostFrameFunction(dllServerDispatchEvents);
  return true;
}

void dllServerInterfaceDone(apSERVICE_REGISTRY &) {
  gsGetFrameHub().RemovePostFrameFunction(dllServerDispatchEvents);
  dllServerKvlDone();
  dllServerReleaseEventManager();
}

bool dllServerClientInterfaceInit(apSERVICE_REGISTRY &) {
  g_lastRunning = false;
  gsGetFrameHub().AddFrameFunction(dllServerUpdateThreadSettings);
  gsRemoveMessageHook(&ForwardFocus);
  gsAddMessageHook(&ForwardFocus);
  return true;
}

void dllServerClientInterfaceDone(apSERVICE_REGISTRY &) {
  dllServerDestroy("");
  gsRemoveMessageHook(&ForwardFocus);
  gsGetFrameHub().RemoveFrameFunction(dllServerUpdateThreadSettings);
}
