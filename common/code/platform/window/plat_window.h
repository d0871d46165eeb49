// The game window over SDL2: creation, showing, the window-mode switch, and
// the event pump that turns SDL's events into the engine's window messages
// ({window, message id, wParam, lParam}). The ids, key codes and parameter
// packing are the desktop-message values the engine's handlers use, so the
// queue and its handlers look the same on every platform.
//
// Every call but platWindowPush* must come from the thread that created the
// window (the render thread): SDL delivers a window's events to the thread
// that pumps them.
#pragma once

#include <cstdint>

struct platWINDOW;

// Message ids.
enum : uint32_t {
  platWM_MOVE = 0x0003,         // lParam: x in the low 16 bits, y in the high 16 (signed)
  platWM_SIZE = 0x0005,         // wParam: platSIZE_*; lParam: width low, height high
  platWM_ACTIVATE = 0x0006,     // wParam: platWA_*
  platWM_SETFOCUS = 0x0007,
  platWM_KILLFOCUS = 0x0008,
  platWM_CLOSE = 0x0010,
  platWM_ACTIVATEAPP = 0x001C,  // wParam 1 activated; 0 with lParam 1 deactivated
  platWM_KEYDOWN = 0x0100,      // wParam: virtual key
  platWM_KEYUP = 0x0101,
  platWM_CHAR = 0x0102,         // wParam: one UTF-16 unit
  platWM_SYSKEYDOWN = 0x0104,   // a key pressed while Alt is held (and Alt itself)
  platWM_SYSKEYUP = 0x0105,
  platWM_MOUSEMOVE = 0x0200,    // lParam: client x low, y high (signed)
  platWM_LBUTTONDOWN = 0x0201,
  platWM_LBUTTONUP = 0x0202,
  platWM_RBUTTONDOWN = 0x0204,
  platWM_RBUTTONUP = 0x0205,
  platWM_MBUTTONDOWN = 0x0207,
  platWM_MBUTTONUP = 0x0208,
  platWM_MOUSEWHEEL = 0x020A,   // wParam: the signed delta in the high 16 bits (120 a notch)
  platWM_MOUSELEAVE = 0x02A3,
};
enum : uint32_t { platSIZE_RESTORED = 0, platSIZE_MINIMIZED = 1, platSIZE_MAXIMIZED = 2 };
enum : uint32_t { platWA_INACTIVE = 0, platWA_ACTIVE = 1 };

// Virtual key codes (letters and digits are their upper-case ASCII codes).
enum : uint32_t {
  platVK_BACK = 0x08, platVK_TAB = 0x09, platVK_RETURN = 0x0D, platVK_SHIFT = 0x10, platVK_CONTROL = 0x11,
  platVK_MENU = 0x12, platVK_PAUSE = 0x13, platVK_CAPITAL = 0x14, platVK_ESCAPE = 0x1B, platVK_SPACE = 0x20,
  platVK_PRIOR = 0x21, platVK_NEXT = 0x22, platVK_END = 0x23, platVK_HOME = 0x24, platVK_LEFT = 0x25,
  platVK_UP = 0x26, platVK_RIGHT = 0x27, platVK_DOWN = 0x28, platVK_INSERT = 0x2D, platVK_DELETE = 0x2E,
  platVK_NUMPAD0 = 0x60, platVK_F1 = 0x70, platVK_F4 = 0x73, platVK_F10 = 0x79, platVK_F12 = 0x7B,
};

struct platWINDOW_MSG {
  platWINDOW *window;
  uint32_t id;
  uint64_t wParam;
  uint64_t lParam;
};
typedef void (*platWINDOW_PROC)(const platWINDOW_MSG &message, void *user);

// Window modes: 0 windowed, 2 exclusive full screen, any other value the
// borderless full-screen desktop window.
struct platWINDOW_DESC {
  const char *title = "";
  int32_t x = -1, y = -1;  // negative: centred
  int32_t width = 1280, height = 720;
  int32_t minWidth = 0, minHeight = 0;
  int32_t mode = 0;
  bool visible = true;
};

// Null when no window can be made (no display, SDL's video failing); the
// reason is then in platWindowLastError. The window asks for Vulkan surfaces
// when a Vulkan loader is present and is made without them otherwise.
platWINDOW *platWindowCreate(const platWINDOW_DESC &desc);
void platWindowDestroy(platWINDOW *window);
const char *platWindowLastError();
// True when the window was made able to carry a Vulkan surface.
bool platWindowSupportsVulkan(const platWINDOW *window);

void platWindowShow(platWINDOW *window, bool show);
void platWindowRaise(platWINDOW *window);
bool platWindowIsMinimized(const platWINDOW *window);
// The focus as the pump last saw it.
bool platWindowHasFocus(const platWINDOW *window);
void platWindowGetSize(const platWINDOW *window, int32_t &width, int32_t &height);
void platWindowSetSize(platWINDOW *window, int32_t width, int32_t height);
bool platWindowSetMode(platWINDOW *window, int32_t mode);
// The mode the window is in now (0 windowed, 1 desktop, 2 exclusive).
int32_t platWindowGetMode(const platWINDOW *window);
void platWindowShowCursor(bool show);
// Confines the mouse to the window's client area (clip) or frees it.
bool platWindowClipCursor(platWINDOW *window, bool clip);
bool platWindowIsCursorClipped(const platWINDOW *window);
// The mouse cursor in the window's client coordinates (negative or beyond
// the size when it is outside the client area); false, with (0, 0), when the
// position can't be read.
bool platWindowGetCursorPosition(const platWINDOW *window, int32_t &x, int32_t &y);
// Moves the cursor to a point given in the window's client coordinates.
bool platWindowWarpCursor(platWINDOW *window, int32_t x, int32_t y);

// Translates every pending event for windows of this layer into messages for
// proc, in arrival order; answers how many were delivered.
int32_t platWindowPump(platWINDOW_PROC proc, void *user);
// A key's state as the pump last saw it (virtual key code).
bool platKeyIsDown(uint32_t virtualKey);

// Synthetic input, queued like the system's own and translated by the next
// pump; safe from any thread. False when SDL's queue refused it.
bool platWindowPushKey(platWINDOW *window, uint32_t virtualKey, bool down);
bool platWindowPushFocus(platWINDOW *window, bool gained);
bool platWindowPushResize(platWINDOW *window, int32_t width, int32_t height);
bool platWindowPushMinimize(platWINDOW *window, bool minimized);
bool platWindowPushClose(platWINDOW *window);
// Mouse and text input as the window system would deliver it: button 1
// left, 2 right, 3 middle; wheel steps up positive; text in UTF-8 (at most
// 31 bytes).
bool platWindowPushMouseMove(platWINDOW *window, int32_t x, int32_t y);
bool platWindowPushMouseButton(platWINDOW *window, int32_t button, bool down, int32_t x, int32_t y);
bool platWindowPushWheel(platWINDOW *window, int32_t steps);
bool platWindowPushText(platWINDOW *window, const char *text);
