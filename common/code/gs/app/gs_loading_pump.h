// The loading message pump: while the main thread loads (engine start-up
// after the device exists, script entry, level loads) a long-running task on
// the render thread draws the loading screen every 25 ms, pumps the window's
// events, watches for Alt+F4 and runs the render work the main thread queues
// meanwhile. Beside it: the loading-screen registration with its lock, and
// the key forwarding from the window thread to the loading screen.
#pragma once

#include <cstdint>

/*
 * gsLOADING_SCREEN: what the pump needs of the user interface's loading
 * screen. Every call is made under the loading-screen lock.
 */
class gsLOADING_SCREEN {
public:
  virtual ~gsLOADING_SCREEN() = default;
  virtual bool WantsDraw() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Key(uint32_t virtualKey, bool down) = 0;
};

// The renderer's drawing of one loading frame (render thread), installed by
// the renderer; nothing is drawn without one.
typedef void (*gsLOADING_FRAME_DRAWER)(bool notMinimized);
void gsSetLoadingFrameDrawer(gsLOADING_FRAME_DRAWER drawer);

// Starts the pump on gsRenderMng and returns once it runs; nothing on a
// dedicated server, without a render manager, or when it already runs.
void gsLoadingPumpStart();
// Stops the pump and waits until its task has ended; nothing when stopped.
void gsLoadingPumpStop();
bool gsLoadingPumpIsRunning();
// Passes the pump task has made since the process started.
uint64_t gsLoadingPumpPasses();

void gsSetLoadingScreen(gsLOADING_SCREEN *screen);
void gsClearLoadingScreen();
void gsLoadingScreenLock();
void gsLoadingScreenUnlock();

// The window-thread hook that forwards key-down and key-up messages to the
// loading screen (added by the video start-up, removed by its shut-down).
void gsLoadingKeyHook(void *window, uint32_t id, uint64_t wParam, uint64_t lParam);
