// The application object of a dedicated server that runs on a thread of its
// own beside the game: start-up, a loop that starts and stops the server's
// script program on request, and teardown.
#pragma once

#include <atomic>
#include <cstdint>

#include "gs/app/gs_application.h"

// What the server host hands the application.
struct gsSERVER_APP_HOOKS {
  dsCALLABLE<bool(apSERVICE_REGISTRY &)> startup;  // the server's module start-up list
  dsCALLABLE<void()> beforeScriptStart;
  dsCALLABLE<void()> afterScriptStop;
  dsCALLABLE<void(apSERVICE_REGISTRY &)> teardown;  // the server's teardown list
};

// Requested script states, written by the host's thread.
enum : int32_t {
  GS_SERVER_SCRIPTS_RUN = 0,
  GS_SERVER_SCRIPTS_STOP = 1,
  GS_SERVER_QUIT = 2,
};

/*
 * gsSERVER_APPLICATION
 *
 * CreateAppWindow is the server's start-up (console-close handler, module
 * start-up list, deferred commands, autoexec, initial packages), MainLoop
 * runs frames and starts or stops the script program as the requested state
 * says, DestroyAppWindow runs the teardown list and releases a waiting
 * console-close notice. Owns its hooks; the registry's entries are taken
 * over from the one given.
 */
class gsSERVER_APPLICATION : public apAPPLICATION {
public:
  gsSERVER_APPLICATION(apSERVICE_REGISTRY &from, gsSERVER_APP_HOOKS &&hooks);
  ~gsSERVER_APPLICATION() override;

  bool CreateAppWindow() override;
  void MainLoop() override;
  void DestroyAppWindow() override;

  // Read once per pass of the loop.
  void RequestScriptState(int32_t state) { requestedState.store(state, std::memory_order_release); }
  int32_t RequestedScriptState() const { return requestedState.load(std::memory_order_acquire); }

private:
  gsSERVER_APP_HOOKS hooks;
  std::atomic<int32_t> requestedState{GS_SERVER_SCRIPTS_RUN};
  bool closeHandlerInstalled = false;
};

// Create; when that succeeded, the main loop; then destroy. True when the
// start-up succeeded.
bool gsRunApplicationObject(gsSERVER_APPLICATION &application);
