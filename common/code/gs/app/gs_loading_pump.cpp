// The loading message pump, the loading-screen registration and the key
// forwarding.
#include "gs/app/gs_loading_pump.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/ap/config/ap_config.h"
#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_event.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/services/ap_hooks.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_video_request.h"
#include "gs/startup/gs_app_state.h"
#include "platform/window/plat_window.h"

namespace {

std::recursive_mutex g_screenLock;
gsLOADING_SCREEN *g_screen = nullptr;
std::atomic<gsLOADING_FRAME_DRAWER> g_drawer{nullptr};
std::atomic<uint64_t> g_passes{0};

// The previous poll's key states (render thread only).
bool g_altWasDown = false;
bool g_f4WasDown = false;

bool IsDedicatedServer() {
  const apCONFIG *config = apGetConfig();
  if (!config || !apCfgHasValue(config, "Multiplayer.IsDedicatedServer")) return false;
  const dsJSON v = apCfgGetValue(config, "Multiplayer.IsDedicatedServer");
  return v.GetKind() == dsJSON_BOOL && v.GetBool();
}

// Alt held first, then F4 pressed, while the game window has the focus.
void CheckAltF4() {
  const bool alt = platKeyIsDown(platVK_MENU), f4 = platKeyIsDown(platVK_F4);
  const bool chord = g_altWasDown && alt && !g_f4WasDown && f4;
  g_altWasDown = alt;
  g_f4WasDown = f4;
  if (!chord || !platWindowHasFocus(gsGetMainWindow()) || gsIsQuitRequested()) return;
  // Ending the process here would skip the teardown and lose the log's
  // tail: ask for the quit that start-up and loading check, and make sure
  // what was logged so far is written.
  apLOG(apLOG_LEVEL_MESSAGE, "engine/startup", "Alt+F4 while loading: quitting");
  apRunLogFlushHook();
  gsRequestQuit();
}

class gsLOADING_PUMP final : public apASYNC_OP {
public:
  void Run() override {
    started.Set();
    while (running.load()) {
      Pass();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

  void Pass() {
    ++g_passes;
    {
      std::lock_guard<std::recursive_mutex> guard(g_screenLock);
      if (g_screen) {
        const bool notMinimized = !platWindowIsMinimized(gsGetMainWindow());
        if (g_screen->WantsDraw()) g_screen->SetVisible(notMinimized);
        if (gsLOADING_FRAME_DRAWER drawer = g_drawer.load()) drawer(notMinimized);
      }
    }
    CheckAltF4();
    // Dispatches the window's events, runs the pump callbacks and applies a
    // pending window-mode change.
    gsPumpWindowMessages();
    // The pump occupies the only render worker: render work the main thread
    // queued meanwhile runs here, up to a marker queued now.
    apCALL_SEQ_OP marker(-1);
    apASYNC_OP::Submit(manager, &marker);
    manager->RunUntil(&marker);
    marker.Wait();
  }

  std::atomic<bool> running{false};
  osMANUAL_EVENT started;
  apJOB_MANAGER *manager = nullptr;
};

std::mutex g_pumpLock;
bool g_pumpRunning = false;

gsLOADING_PUMP &Pump() {
  static gsLOADING_PUMP *pump = new gsLOADING_PUMP();
  return *pump;
}

}  // namespace

void gsSetLoadingFrameDrawer(gsLOADING_FRAME_DRAWER drawer) { g_drawer = drawer; }

void gsLoadingPumpStart() {
  if (IsDedicatedServer() || !gsRenderMng) return;
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (g_pumpRunning) return;
  gsLOADING_PUMP &pump = Pump();
  g_pumpRunning = true;
  pump.running = true;
  pump.manager = gsRenderMng;
  pump.started.Reset();
  pump.Reset();
  apASYNC_OP::Submit(gsRenderMng, &pump);
  pump.started.Wait(-1);
}

void gsLoadingPumpStop() {
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (!g_pumpRunning) return;
  g_pumpRunning = false;
  Pump().running = false;
  Pump().Wait();
}

bool gsLoadingPumpIsRunning() {
  std::lock_guard<std::mutex> guard(g_pumpLock);
  return g_pumpRunning;
}

uint64_t gsLoadingPumpPasses() { return g_passes.load(); }

void gsSetLoadingScreen(gsLOADING_SCREEN *screen) {
  std::lock_guard<std::recursive_mutex> guard(g_screenLock);
  g_screen = screen;
  gsWindowStateFlags |= gsWINDOW_SKIP_RENDER;
  std::lock_guard<std::recursive_mutex> display(gsDisplayLock());
  gsDisplayFlags().windowModeChangePending = true;
}

void gsClearLoadingScreen() {
  std::lock_guard<std::recursive_mutex> guard(g_screenLock);
  g_screen = nullptr;
  std::lock_guard<std::recursive_mutex> display(gsDisplayLock());
  gsDisplayFlags().windowModeChangePending = true;
}

void gsLoadingScreenLock() {
  g_screenLock.lock();
  if (g_screen) g_screen->BeginUpdate();
}

void gsLoadingScreenUnlock() {
  if (g_screen) g_screen->EndUpdate();
  g_screenLock.unlock();
}

void gsLoadingKeyHook(void *, uint32_t id, uint64_t wParam, uint64_t) {
  if (id != platWM_KEYDOWN && id != platWM_KEYUP) return;
  std::lock_guard<std::recursive_mutex> guard(g_screenLock);
  if (!g_screen) return;
  g_screen->BeginUpdate();
  g_screen->Key(static_cast<uint32_t>(wParam), id == platWM_KEYDOWN);
  g_screen->EndUpdate();
}
