// The server side of the frontend: the object a companion server library
// hands the game. It runs a server application on a thread of its own, lets
// the game start and stop the server's scripts, reports when they are ready,
// links the server's event manager to the game's and boosts the server's
// threads while the game asks for it. The game executable never makes one.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_callable.h"
#include "gs/dll_server/dll_server_frontend.h"
#include "gs/dll_server/gs_server_application.h"

// What the library's export code gives the host.
struct dllSERVER_HOST_PARAMS {
  // Fills the registry the server application takes over (settings, the
  // command line) and may preset the application's hooks.
  dsCALLABLE<void(apSERVICE_REGISTRY &registry, gsSERVER_APP_HOOKS &hooks, dsSTRING_REF cmdLine)> makeArguments;
  // The library engine's start-up list; false when it failed.
  dsCALLABLE<bool(apSERVICE_REGISTRY &)> startup;
  dsCALLABLE<void(apSERVICE_REGISTRY &)> teardown;
};

/*
 * dllSERVER_HOST
 *
 * Frontend operations run on the game's main thread; the application, its
 * hooks and the boost step on the server thread. They meet in the
 * application's requested script state, the running flag, the boost request
 * and the two events.
 */
class dllSERVER_HOST : public dllSERVER_FRONTEND {
public:
  explicit dllSERVER_HOST(const dllSERVER_HOST_PARAMS &params);
  ~dllSERVER_HOST() override;

  // Frontend
  bool Start(dsSTRING_REF cmdLine, bool startKvlOnInit, void *sharedLevelData,
             dllSERVER_EVENT_MANAGER *gameEvents) override;
  void Shutdown() override;
  void StartKvl(dsSTRING_REF cmdLine) override;
  void StopKvl() override;
  bool IsKvlRunning() override { return running.load(std::memory_order_acquire); }
  int32_t WaitKvlReady(int32_t timeoutMs) override;
  void NotifyFocus(bool focused) override { boostRequested.store(focused, std::memory_order_release); }

  // The server's scripts report that their start is done.
  void SignalKvlReady();
  // The boost step, once per server frame.
  void ApplyBoost();
  bool IsBoostApplied() const { return boostApplied.load(std::memory_order_acquire); }

private:
  void BuildApplication(dsSTRING_REF cmdLine);
  void ApplyCommandLine();
  static void ThreadRoutine(void *host);

  dsSTRING commandLine;
  void *sharedLevelData = nullptr;
  std::atomic<bool> running{false};
  gsSERVER_APPLICATION *application = nullptr;
  osHANDLE thread = nullptr;
  osHANDLE readyEvent = nullptr;    // manual-reset, not signalled at creation
  osHANDLE stoppedEvent = nullptr;  // manual-reset, signalled at creation
  // What the boost replaced, valid while boostApplied.
  int32_t savedEnginePriority = 0;
  int32_t savedEngineAffinity = 0;
  int32_t savedThreadPriority = 0;
  uint64_t savedThreadAffinity = 0;
  std::atomic<bool> boostApplied{false};  // written by the server thread only
  std::atomic<bool> boostRequested{false};
  dllSERVER_HOST_PARAMS params;
};

// The library's DLL_CreateServer: null when a host exists already.
dllSERVER_HOST *dllServerCreateHost(const dllSERVER_HOST_PARAMS &params);
// The library's DLL_DestroyServer.
void dllServerDestroyHost();
// This engine's host, or null (always null in the game).
dllSERVER_HOST *dllServerGetHost();
