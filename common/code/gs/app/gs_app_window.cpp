// The client window on the render thread, its locked message queue and the
// main-thread handling of the drained messages.
#include "gs/app/gs_app_window.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_text.h"
#include "common/ap/sysinfo/ap_sysinfo.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_loading_pump.h"
#include "gs/app/gs_video_request.h"
#include "gs/engine_control/gs_eng_ctrl.h"
#include "gs/startup/gs_app_state.h"
#include "platform/window/plat_clipboard.h"
#include "platform/window/plat_window.h"

namespace {

const char kChannel[] = "engine/startup";


bool ReadBool(const char *path, bool fallback) {
  const apCONFIG *config = apGetConfig();
  bool value = fallback;
  if (config && apCfgHasValue(config, path)) {
    const dsJSON v = apCfgGetValue(config, path);
    if (v.GetKind() == dsJSON_BOOL) value = v.GetBool();
  }
  return value;
}
int32_t ReadInt(const char *path, int32_t fallback) {
  const apCONFIG *config = apGetConfig();
  int32_t value = fallback;
  if (config && apCfgHasValue(config, path)) apCfgGetValue(config, path).TryGetInt(value);
  return value;
}
bool WindowEnabled() { return ReadBool("CONFIG.enableWindow", true); }
bool EditorMode() { return ReadBool("CONFIG.editor", false); }
int32_t MinWidth() { return ReadInt("Video.MinWidth", 500); }
int32_t MinHeight() { return ReadInt("Video.MinHeight", 300); }

// The queue: the window procedure appends on the render thread, draining
// moves everything out on the main thread.
std::mutex g_queueLock;
dsARRAY<gsWINDOW_MESSAGE> g_queue;

std::mutex g_hookLock;
dsARRAY<gsWINDOW_HOOK> g_threadHooks;
dsARRAY<gsWINDOW_HOOK> g_messageHooks;

std::mutex g_pumpCallbackLock;
dsARRAY<void (*)()> g_pumpCallbacks;

// Made and destroyed on the render thread, read on both.
std::atomic<platWINDOW *> g_window{nullptr};
// Read by the window procedure on the render thread.
std::atomic<bool> g_windowEnabled{true};

bool g_cursorClip = false;
std::atomic<bool> g_cursorRequest{true};
bool g_cursorSeen = true;
bool g_cursorSeenValid = false;

int32_t g_lastMouseX = 0, g_lastMouseY = 0;

template <class T>
void RemoveFirst(dsARRAY<T> &list, T item) {
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i] == item) {
      list.RemoveAt(i);
      return;
    }
}

int32_t Low16(uint64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int32_t High16(uint64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// The window procedure's part on the render thread.
void WindowProc(const platWINDOW_MSG &m, void *) {
  // A crashing process must never block on the queue lock.
  if (apIsCrashInProgress() || !g_windowEnabled) return;
  const gsWINDOW_MESSAGE message{m.window, m.id, m.wParam, m.lParam};
  {
    std::lock_guard<std::mutex> guard(g_queueLock);
    g_queue.Add(message);
  }
  std::lock_guard<std::mutex> guard(g_hookLock);
  for (gsWINDOW_HOOK hook : g_threadHooks) hook(message.window, message.id, message.wParam, message.lParam);
}

void ApplyCursorVisibility() { platWindowShowCursor(g_cursorRequest.load()); }

// The OS layer's desktop services while the window exists.
bool DesktopSetClipboard(const dsWSTRING &text) { return gsSetClipboardTextW(text); }
bool DesktopGetClipboard(dsWSTRING &text) {
  text = gsGetClipboardTextW();
  return !text.IsEmpty();
}

// A window-mode request (Alt+Enter's toggle, or a pending change flagged by
// the device start or the loading screen) is applied on the window's thread;
// the display reset stays for the renderer.
void ApplyPendingWindowMode() {
  platWINDOW *window = g_window.load();
  if (!window) return;
  std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
  gsDISPLAY_FLAGS &flags = gsDisplayFlags();
  if (!flags.fullscreenToggle && !flags.windowModeChangePending) return;
  const int32_t mode = gsGetRequestedWindowMode();
  if (platWindowGetMode(window) == (mode == 0 ? 0 : mode == 2 ? 2 : 1) || platWindowSetMode(window, mode))
    gsSetAppliedWindowMode(mode);
  else apLOG(apLOG_LEVEL_ERROR, kChannel, "Window mode %d could not be applied: %s", mode, platWindowLastError());
  flags.fullscreenToggle = false;
  flags.windowModeChangePending = false;
}

// Runs call on the render thread and waits; on this thread when there is no
// render manager (tools, tests without one).
void OnRenderThread(const dsCALLABLE<void()> &call) {
  if (gsRenderMng) gsRenderMng->RunAndWait(call);
  else call();
}

void MouseButton(int32_t button, bool pressed) {
  uint8_t handled = 0;
  for (auto listener : gsGetWindowListeners().mouseButton) listener(button, pressed, &handled);
}

// The renderer's flags change on the render thread under the display lock.
bool ModeChangePending() {
  std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
  return gsDisplayFlags().windowModeChangePending;
}

void HandleSize(const gsWINDOW_MESSAGE &m) {
  const bool windowed = gsGetAppliedWindowMode() == gsWINDOW_MODE_WINDOWED;
  if (windowed && !EditorMode() && !ModeChangePending() && m.wParam == platSIZE_RESTORED) {
    // The window may be dragged below the minimum size by the window
    // manager; the requested size never goes below it.
    const int32_t width = Low16(m.lParam) > MinWidth() ? Low16(m.lParam) : MinWidth();
    const int32_t height = High16(m.lParam) > MinHeight() ? High16(m.lParam) : MinHeight();
    std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
    gsVIDEO_REQUEST r = gsReadVideoRequest();
    if (r.width != width || r.height != height) {
      r.width = width;
      r.height = height;
      gsWriteVideoRequest(r);
      gsDisplayFlags().resolutionChanged = true;
    }
    gsWindowStateFlags &= ~gsWINDOW_MINIMIZED;
    return;
  }
  if (m.wParam == platSIZE_MINIMIZED) gsWindowStateFlags |= gsWINDOW_MINIMIZED;
  else gsWindowStateFlags &= ~gsWINDOW_MINIMIZED;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks, listeners and callbacks
// ---------------------------------------------------------------------------

void gsAddWindowThreadHook(gsWINDOW_HOOK hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  g_threadHooks.Add(hook);
}
void gsRemoveWindowThreadHook(gsWINDOW_HOOK hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  RemoveFirst(g_threadHooks, hook);
}
void gsAddMessageHook(gsWINDOW_HOOK hook) { g_messageHooks.Add(hook); }
void gsRemoveMessageHook(gsWINDOW_HOOK hook) { RemoveFirst(g_messageHooks, hook); }

gsWINDOW_LISTENERS &gsGetWindowListeners() {
  static gsWINDOW_LISTENERS listeners;
  return listeners;
}

void gsAddPumpCallback(void (*callback)()) {
  std::lock_guard<std::mutex> guard(g_pumpCallbackLock);
  g_pumpCallbacks.Add(callback);
}
void gsRemovePumpCallback(void (*callback)()) {
  std::lock_guard<std::mutex> guard(g_pumpCallbackLock);
  RemoveFirst(g_pumpCallbacks, callback);
}

void gsSetCursorVisibleRequest(bool visible) { g_cursorRequest = visible; }
bool gsGetCursorVisibleRequest() { return g_cursorRequest; }

platWINDOW *gsGetMainWindow() { return g_window; }

void gsReapplyCursorClip() {
  if (!WindowEnabled() || !g_window) return;
  const bool clip = g_cursorClip;
  OnRenderThread([clip] { platWindowClipCursor(g_window.load(), clip); });
}

void gsSetCursorClip(bool clip, bool force) {
  if (!WindowEnabled() || (clip == g_cursorClip && !force)) return;
  g_cursorClip = clip;
  gsReapplyCursorClip();
}

bool gsGetCursorClip() { return g_cursorClip; }

void gsClampToClientArea(int32_t width, int32_t height, float &x, float &y) {
  // Whichever edge is smaller bounds from below: a degenerate size reads as
  // a reversed rectangle, not as an empty range.
  const float left = width < 0 ? float(width) : 0.0f, right = width < 0 ? 0.0f : float(width);
  const float top = height < 0 ? float(height) : 0.0f, bottom = height < 0 ? 0.0f : float(height);
  x = x < left ? left : x > right ? right : x;
  y = y < top ? top : y > bottom ? bottom : y;
}

bool gsGetCursorClientPosition(float &x, float &y) {
  x = y = 0.0f;
  if (!g_window) return false;
  bool read = false;
  int32_t cx = 0, cy = 0, width = 0, height = 0;
  // The window belongs to the render thread; it may be gone by the time
  // the call runs there.
  OnRenderThread([&] {
    platWINDOW *window = g_window.load();
    if (!window) return;
    read = platWindowGetCursorPosition(window, cx, cy);
    platWindowGetSize(window, width, height);
  });
  if (!read) return false;
  x = float(cx);
  y = float(cy);
  gsClampToClientArea(width, height, x, y);
  return true;
}

void gsSetCursorClientPosition(float x, float y) {
  if (!g_window) return;
  OnRenderThread([x, y] {
    platWINDOW *window = g_window.load();
    if (!window) return;
    int32_t width = 0, height = 0;
    platWindowGetSize(window, width, height);
    float px = x, py = y;
    gsClampToClientArea(width, height, px, py);
    platWindowWarpCursor(window, int32_t(px), int32_t(py));
  });
}

dsSTRING gsGetClipboardText() {
  dsSTRING text;
  OnRenderThread([&text] {
    const size_t length = platClipboardGetText(nullptr, 0);
    if (!length) return;
    dsARRAY<char> buffer(static_cast<int32_t>(length + 1));
    platClipboardGetText(buffer.Begin(), length + 1);
    text = buffer.Begin();
  });
  return text;
}

dsWSTRING gsGetClipboardTextW() { return dsUtf8ToWide(gsGetClipboardText()); }

bool gsSetClipboardText(const char *text) {
  bool done = false;
  OnRenderThread([&] { done = platClipboardSetText(text ? text : ""); });
  return done;
}

bool gsSetClipboardTextW(const dsWSTRING &text) { return gsSetClipboardText(dsWideToUtf8(text).CStr()); }

int32_t gsQueuedMessageCount() {
  std::lock_guard<std::mutex> guard(g_queueLock);
  return g_queue.Length();
}

// ---------------------------------------------------------------------------
// Pumping and draining
// ---------------------------------------------------------------------------

void gsPumpWindowMessages() {
  platWindowPump(&WindowProc, nullptr);
  dsARRAY<void (*)()> callbacks;
  {
    std::lock_guard<std::mutex> guard(g_pumpCallbackLock);
    callbacks = g_pumpCallbacks;
  }
  for (auto callback : callbacks) callback();
  ApplyPendingWindowMode();
}

void gsHandleQueuedMessages() {
  dsARRAY<gsWINDOW_MESSAGE> taken;
  {
    std::lock_guard<std::mutex> guard(g_queueLock);
    taken = g_queue;
    g_queue.Clear();
  }
  for (const gsWINDOW_MESSAGE &m : taken) gsHandleWindowMessage(m);
}

void gsHandleWindowMessage(const gsWINDOW_MESSAGE &m) {
  if (!WindowEnabled()) return;
  for (gsWINDOW_HOOK hook : g_messageHooks) hook(m.window, m.id, m.wParam, m.lParam);
  gsWINDOW_LISTENERS &listeners = gsGetWindowListeners();
  switch (m.id) {
    case platWM_MOVE: {
      if (gsGetAppliedWindowMode() != gsWINDOW_MODE_WINDOWED || EditorMode() || ModeChangePending()) break;
      std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
      gsVIDEO_REQUEST r = gsReadVideoRequest();
      if (r.x != Low16(m.lParam) || r.y != High16(m.lParam)) {
        r.x = Low16(m.lParam);
        r.y = High16(m.lParam);
        gsWriteVideoRequest(r);
      }
      gsReapplyCursorClip();
      break;
    }
    case platWM_SIZE: HandleSize(m); break;
    case platWM_ACTIVATE:
      if (!EditorMode()) break;
      if ((m.wParam & 0xFFFF) != platWA_INACTIVE) gsWindowStateFlags |= gsWINDOW_ACTIVATED;
      else gsWindowStateFlags &= ~gsWINDOW_ACTIVATED;
      break;
    case platWM_SETFOCUS: gsWindowStateFlags |= gsWINDOW_FOCUS; break;
    case platWM_KILLFOCUS: gsWindowStateFlags &= ~gsWINDOW_FOCUS; break;
    case platWM_CLOSE: gsRequestQuit(); break;
    case platWM_ACTIVATEAPP:
      if (m.wParam != 0) {
        gsSetAppState(GS_STA_ACTIVATE);
        gsWindowStateFlags |= gsWINDOW_ACTIVATED;
        if (gsENG_CTRL *control = gsGetEngCtrl()) control->Notify(gsENG_CTRL_ON_ACTIVATE);
      } else if (m.lParam != 0) {
        gsWindowStateFlags &= ~gsWINDOW_ACTIVATED;
        if (gsENG_CTRL *control = gsGetEngCtrl()) control->Notify(gsENG_CTRL_ON_DEACTIVATE);
      }
      break;
    case platWM_LBUTTONDOWN: MouseButton(1, true); break;
    case platWM_LBUTTONUP: MouseButton(1, false); break;
    case platWM_RBUTTONDOWN: MouseButton(2, true); break;
    case platWM_RBUTTONUP: MouseButton(2, false); break;
    case platWM_MBUTTONDOWN: MouseButton(3, true); break;
    case platWM_MBUTTONUP: MouseButton(3, false); break;
    case platWM_KEYDOWN:
    case platWM_KEYUP:
      for (auto listener : listeners.key) listener(static_cast<uint32_t>(m.wParam), m.id == platWM_KEYDOWN);
      break;
    case platWM_CHAR:
      for (auto listener : listeners.character) listener(static_cast<uint32_t>(m.wParam));
      break;
    case platWM_SYSKEYDOWN:
      if (m.wParam == platVK_RETURN) {
        gsToggleWindowMode();
        std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
        gsDisplayFlags().fullscreenToggle = true;
        gsDisplayFlags().displayReset = true;
      }
      break;
    case platWM_MOUSEMOVE: {
      const int32_t x = Low16(m.lParam), y = High16(m.lParam);
      for (auto listener : listeners.mouseMove) listener(x, y, x - g_lastMouseX, y - g_lastMouseY);
      g_lastMouseX = x;
      g_lastMouseY = y;
      break;
    }
    case platWM_MOUSEWHEEL:
      for (auto listener : listeners.wheel) listener(High16(m.wParam));
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// The application
// ---------------------------------------------------------------------------

apWIN_APPLICATION::~apWIN_APPLICATION() {
  // A window still open here (a start-up that never reached its teardown)
  // goes with the application.
  if (g_window) DestroyAppWindow();
}

void apWIN_APPLICATION::MainLoop() {
  if (gsIsQuitRequested()) return;
  // Loading is over once frames run: the frames pump the window from now on.
  gsLoadingPumpStop();
  do {
    DrainMessages(false);
    uint32_t state = gsGetAppState();
    if (!(state & (GS_STA_QUIT | GS_STA_ACTIVATING))) {
      if ((state & GS_STA_ACTIVATE) && !(state & GS_STA_ACTIVE)) {
        gsSetAppState(GS_STA_ACTIVATING);
        gsActivationCallbacks().Run();
        gsClearAppState(GS_STA_ACTIVATING);
        gsSetAppState(GS_STA_ACTIVE | GS_STA_ACTIVATE);
      } else if ((state & GS_STA_ACTIVE) && !(state & GS_STA_ACTIVATE)) {
        gsClearAppState(GS_STA_ACTIVE | GS_STA_ACTIVATE);
        gsSetAppState(GS_STA_ACTIVATING);
        gsDeactivationCallbacks().Run();
        gsClearAppState(GS_STA_ACTIVATING);
      }
    }
    state = gsGetAppState();
    if (!(state & (GS_STA_QUIT | GS_STA_ACTIVATING))) {
      if ((state & GS_STA_ACTIVE) || ReadBool("CONFIG.isUpdateWhileMinimized", true)) gsProcessFrame();
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } while (!gsIsQuitRequested());
}

bool apWIN_APPLICATION::CreateAppWindow() {
  if (g_window) return true;
  gsVIDEO_REQUEST request = gsReadVideoRequest();
  if (EditorMode() && request.windowMode != gsWINDOW_MODE_WINDOWED) {
    request.windowMode = gsWINDOW_MODE_WINDOWED;
    gsWriteVideoRequest(request);
  }
  const bool enabled = WindowEnabled();
  g_windowEnabled = enabled;
  const dsSTRING title = desc.windowTitle;
  OnRenderThread([&] {
    platWINDOW_DESC d;
    d.title = title.CStr();
    d.x = request.x;
    d.y = request.y;
    d.width = request.width > MinWidth() ? request.width : MinWidth();
    d.height = request.height > MinHeight() ? request.height : MinHeight();
    d.minWidth = MinWidth();
    d.minHeight = MinHeight();
    d.mode = request.windowMode;
    d.visible = enabled;
    platWINDOW *window = platWindowCreate(d);
    if (window && enabled) platWindowRaise(window);
    g_window = window;
  });
  if (!g_window) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "The game window could not be created: %s", platWindowLastError());
    return false;
  }
  gsSetAppliedWindowMode(request.windowMode);
  if (!enabled) {
    // No window messages will come: the application activates by itself.
    gsSetAppState(GS_STA_ACTIVATE);
    gsWindowStateFlags |= gsWINDOW_ACTIVATED;
  }
  gsAddPumpCallback(&ApplyCursorVisibility);
  osDESKTOP_HOOKS desktop;
  desktop.setClipboardText = &DesktopSetClipboard;
  desktop.getClipboardText = &DesktopGetClipboard;
  osSetDesktopHooks(desktop);
  return true;
}

void apWIN_APPLICATION::DestroyAppWindow() {
  gsRemovePumpCallback(&ApplyCursorVisibility);
  if (!g_window) return;
  osSetDesktopHooks(osDESKTOP_HOOKS());
  OnRenderThread([] {
    // Nothing on this thread may reach the window once it starts going.
    platWINDOW *window = g_window.exchange(nullptr);
    platWindowShow(window, false);
    platWindowDestroy(window);
  });
  std::lock_guard<std::mutex> guard(g_queueLock);
  g_queue.Clear();
}

void apWIN_APPLICATION::SetAppFocus() {
  if (g_window && WindowEnabled()) OnRenderThread([] { platWindowRaise(g_window); });
}

void apWIN_APPLICATION::DrainMessages(bool skipCursorCheck) {
  // While the loading pump runs it pumps the render thread's events itself.
  if (!gsLoadingPumpIsRunning()) OnRenderThread([] { gsPumpWindowMessages(); });
  gsHandleQueuedMessages();
  if (skipCursorCheck) return;
  const bool request = g_cursorRequest;
  if (!g_cursorSeenValid) {
    g_cursorSeen = request;
    g_cursorSeenValid = true;
  } else if (request != g_cursorSeen) {
    g_cursorSeen = request;
    for (auto listener : gsGetWindowListeners().cursorVisibility) listener(request);
  }
}
