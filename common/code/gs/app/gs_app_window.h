// The game client's window and its message queue. The window lives on the
// render thread (gsRenderMng's one worker), where its events are pumped and
// each message is copied into a locked queue; once per main-loop pass the
// main thread drains the queue and handles the messages, updating the state
// words, the requested video configuration and the input listeners.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"
#include "gs/app/gs_application.h"

struct platWINDOW;

// Bits of gsWindowStateFlags (the word itself: gs/startup/gs_app_state.h).
enum : uint32_t {
  gsWINDOW_FOCUS = 0x40,               // the window has the keyboard focus
  gsWINDOW_DRIVER_SUSPENDED = 0x1000,  // the video driver is suspended
  gsWINDOW_SKIP_RENDER = 0x4000,       // skip rendering of the next frame
  gsWINDOW_FRAME_UPDATE = 0x20000,     // the frame update is running
  gsWINDOW_ACTIVATED = 0x100000,       // the application is activated
  gsWINDOW_MINIMIZED = 0x200000,       // the window is minimised
};

// One queued message: {window, id, wParam, lParam} (ids: plat_window.h).
struct gsWINDOW_MESSAGE {
  void *window;
  uint32_t id;
  uint64_t wParam;
  uint64_t lParam;
};
typedef void (*gsWINDOW_HOOK)(void *window, uint32_t id, uint64_t wParam, uint64_t lParam);

// Hooks the window procedure calls on the render thread for every message
// (under their own lock: any thread may add or remove).
void gsAddWindowThreadHook(gsWINDOW_HOOK hook);
void gsRemoveWindowThreadHook(gsWINDOW_HOOK hook);
// Hooks called on the main thread before a drained message is handled.
void gsAddMessageHook(gsWINDOW_HOOK hook);
void gsRemoveMessageHook(gsWINDOW_HOOK hook);

// Input listeners, filled by the input layer; called on the main thread.
struct gsWINDOW_LISTENERS {
  dsARRAY<void (*)(uint32_t virtualKey, bool pressed)> key;
  dsARRAY<void (*)(uint32_t character)> character;
  dsARRAY<void (*)(int32_t x, int32_t y, int32_t dx, int32_t dy)> mouseMove;
  // button: 1 left, 2 right, 3 middle; handled starts false for each press.
  dsARRAY<void (*)(int32_t button, bool pressed, uint8_t *handled)> mouseButton;
  dsARRAY<void (*)(int32_t delta)> wheel;
  dsARRAY<void (*)(bool visible)> cursorVisibility;
};
gsWINDOW_LISTENERS &gsGetWindowListeners();

// Functions the pump calls after each pumping pass (render thread).
void gsAddPumpCallback(void (*callback)());
void gsRemovePumpCallback(void (*callback)());

// The cursor visibility the game asks for; the pump applies it to the
// window, and draining tells the cursor-visibility listeners of changes.
void gsSetCursorVisibleRequest(bool visible);
bool gsGetCursorVisibleRequest();

// Cursor clipping to the window's client area. Nothing without an enabled
// window, or when clip equals the current state and force is false.
void gsSetCursorClip(bool clip, bool force);
// Clips again to the current client area (after a move or resize) when the
// clip is on, else frees the cursor.
void gsReapplyCursorClip();
bool gsGetCursorClip();

// The clipboard's text, on the window's thread (the clipboard belongs to
// the window system the window lives in). Empty when the clipboard cannot
// be read or holds no text; false when it cannot be written. While the
// window exists these also serve the desktop services of the OS layer.
dsSTRING gsGetClipboardText();
dsWSTRING gsGetClipboardTextW();
bool gsSetClipboardText(const char *text);
bool gsSetClipboardTextW(const dsWSTRING &text);

// The main window, null when none exists.
platWINDOW *gsGetMainWindow();

// The mouse cursor in the main window's client coordinates, clamped into the
// client area (so a cursor left of the window reads the left edge); false,
// with (0, 0), without a main window or when the position can't be read.
bool gsGetCursorClientPosition(float &x, float &y);
// Moves the cursor to a point of the main window's client area: the point is
// clamped into the area and truncated to whole pixels. Nothing without a
// main window.
void gsSetCursorClientPosition(float x, float y);
// A point clamped into the client area of a window of that size, the edges
// included.
void gsClampToClientArea(int32_t width, int32_t height, float &x, float &y);

// One pumping pass on the window's thread: every pending event goes through
// the window procedure into the queue, then the pump callbacks run and a
// pending window-mode change is applied.
void gsPumpWindowMessages();
// Hands every queued message, in arrival order, to the main-thread handler.
void gsHandleQueuedMessages();
// The main-thread handler of one message (exposed for the loading pump's
// tests and tools that feed messages directly).
void gsHandleWindowMessage(const gsWINDOW_MESSAGE &message);
// Number of messages waiting in the queue.
int32_t gsQueuedMessageCount();

/*
 * apWIN_APPLICATION
 *
 * The client's application: the base frame loop plus the window, message
 * draining and activation switching.
 */
class apWIN_APPLICATION : public apAPPLICATION {
public:
  using apAPPLICATION::apAPPLICATION;
  ~apWIN_APPLICATION() override;

  void MainLoop() override;
  // Creates the window on the render thread (on this thread when there is
  // no render manager); false, logged, when no window could be made.
  bool CreateAppWindow() override;
  void DestroyAppWindow() override;
  void SetAppFocus() override;
  void DrainMessages(bool skipCursorCheck) override;
};
