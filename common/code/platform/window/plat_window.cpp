// The game window and its event pump over SDL2.
#include "platform/window/plat_window.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

struct platWINDOW {
  SDL_Window *sdl = nullptr;
  uint32_t id = 0;
  bool vulkan = false;
  std::atomic<bool> focused{false};
  std::atomic<bool> minimized{false};
};

namespace {

const char kDataKey[] = "qdm.platWINDOW";
thread_local char g_lastError[256] = "";
// Indexed by virtual key; written by the pump, read by the loading pump on
// the same thread and by tests on others.
std::atomic<bool> g_keys[256];

void SetError(const char *what) {
  std::snprintf(g_lastError, sizeof(g_lastError), "%s: %s", what, SDL_GetError());
}

struct KEY_PAIR {
  SDL_Keycode sdl;
  uint32_t vk;
};
const KEY_PAIR kKeys[] = {
    {SDLK_BACKSPACE, platVK_BACK}, {SDLK_TAB, platVK_TAB},        {SDLK_RETURN, platVK_RETURN},
    {SDLK_KP_ENTER, platVK_RETURN}, {SDLK_LSHIFT, platVK_SHIFT},  {SDLK_RSHIFT, platVK_SHIFT},
    {SDLK_LCTRL, platVK_CONTROL},  {SDLK_RCTRL, platVK_CONTROL},  {SDLK_LALT, platVK_MENU},
    {SDLK_RALT, platVK_MENU},      {SDLK_PAUSE, platVK_PAUSE},    {SDLK_CAPSLOCK, platVK_CAPITAL},
    {SDLK_ESCAPE, platVK_ESCAPE},  {SDLK_SPACE, platVK_SPACE},    {SDLK_PAGEUP, platVK_PRIOR},
    {SDLK_PAGEDOWN, platVK_NEXT},  {SDLK_END, platVK_END},        {SDLK_HOME, platVK_HOME},
    {SDLK_LEFT, platVK_LEFT},      {SDLK_UP, platVK_UP},          {SDLK_RIGHT, platVK_RIGHT},
    {SDLK_DOWN, platVK_DOWN},      {SDLK_INSERT, platVK_INSERT},  {SDLK_DELETE, platVK_DELETE},
    {SDLK_KP_0, platVK_NUMPAD0},   {SDLK_KP_1, platVK_NUMPAD0 + 1}, {SDLK_KP_2, platVK_NUMPAD0 + 2},
    {SDLK_KP_3, platVK_NUMPAD0 + 3}, {SDLK_KP_4, platVK_NUMPAD0 + 4}, {SDLK_KP_5, platVK_NUMPAD0 + 5},
    {SDLK_KP_6, platVK_NUMPAD0 + 6}, {SDLK_KP_7, platVK_NUMPAD0 + 7}, {SDLK_KP_8, platVK_NUMPAD0 + 8},
    {SDLK_KP_9, platVK_NUMPAD0 + 9},
};

uint32_t ToVirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return platVK_F1 + static_cast<uint32_t>(key - SDLK_F1);
  for (const KEY_PAIR &p : kKeys)
    if (p.sdl == key) return p.vk;
  return 0;
}

SDL_Keycode FromVirtualKey(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return SDLK_a + static_cast<SDL_Keycode>(vk - 'A');
  if (vk >= '0' && vk <= '9') return static_cast<SDL_Keycode>(vk);
  if (vk >= platVK_F1 && vk <= platVK_F12) return SDLK_F1 + static_cast<SDL_Keycode>(vk - platVK_F1);
  for (const KEY_PAIR &p : kKeys)
    if (p.vk == vk) return p.sdl;
  return SDLK_UNKNOWN;
}

uint64_t PackPoint(int32_t x, int32_t y) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

platWINDOW *FromId(uint32_t id) {
  SDL_Window *sdl = SDL_GetWindowFromID(id);
  return sdl ? static_cast<platWINDOW *>(SDL_GetWindowData(sdl, kDataKey)) : nullptr;
}

bool Push(SDL_Event &event) { return SDL_PushEvent(&event) == 1; }

bool PushWindowEvent(platWINDOW *window, uint8_t kind, int32_t a, int32_t b) {
  if (!window) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window->id;
  e.window.event = kind;
  e.window.data1 = a;
  e.window.data2 = b;
  return Push(e);
}

// Sends the UTF-16 units of one UTF-8 text as character messages; a broken
// sequence ends the text there.
void EmitText(platWINDOW *window, const char *text, platWINDOW_PROC proc, void *user, int32_t &count) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  while (*s) {
    uint32_t cp = 0;
    int32_t extra = 0;
    if (*s < 0x80) cp = *s;
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
    else return;
    ++s;
    for (int32_t i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) return;
      cp = (cp << 6) | (*s & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      proc({window, platWM_CHAR, 0xD800 + (cp >> 10), 0}, user);
      proc({window, platWM_CHAR, 0xDC00 + (cp & 0x3FF), 0}, user);
      count += 2;
    } else {
      proc({window, platWM_CHAR, cp, 0}, user);
      ++count;
    }
  }
}

}  // namespace

const char *platWindowLastError() { return g_lastError; }

platWINDOW *platWindowCreate(const platWINDOW_DESC &desc) {
  g_lastError[0] = 0;
  // SDL counts subsystem starts: each window holds one, so the video
  // subsystem lives exactly as long as some window does.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetError("SDL video");
    return nullptr;
  }
  uint32_t flags = SDL_WINDOW_RESIZABLE | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (desc.mode == 2) flags |= SDL_WINDOW_FULLSCREEN;
  else if (desc.mode != 0) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int32_t x = desc.x < 0 ? SDL_WINDOWPOS_CENTERED : desc.x;
  const int32_t y = desc.y < 0 ? SDL_WINDOWPOS_CENTERED : desc.y;
  auto *window = new platWINDOW();
  window->sdl = SDL_CreateWindow(desc.title, x, y, desc.width, desc.height, flags | SDL_WINDOW_VULKAN);
  window->vulkan = window->sdl != nullptr;
  // No Vulkan loader: the window still serves the null driver.
  if (!window->sdl) window->sdl = SDL_CreateWindow(desc.title, x, y, desc.width, desc.height, flags);
  if (!window->sdl) {
    SetError("SDL_CreateWindow");
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  window->id = SDL_GetWindowID(window->sdl);
  SDL_SetWindowData(window->sdl, kDataKey, window);
  if (desc.minWidth > 0 && desc.minHeight > 0) SDL_SetWindowMinimumSize(window->sdl, desc.minWidth, desc.minHeight);
  window->focused = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
  // The display stays awake while the game window exists.
  SDL_DisableScreenSaver();
  SDL_StartTextInput();
  return window;
}

void platWindowDestroy(platWINDOW *window) {
  if (!window) return;
  SDL_SetWindowData(window->sdl, kDataKey, nullptr);
  SDL_DestroyWindow(window->sdl);
  delete window;
  SDL_EnableScreenSaver();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  for (std::atomic<bool> &k : g_keys) k = false;
}

bool platWindowSupportsVulkan(const platWINDOW *window) { return window && window->vulkan; }

void platWindowShow(platWINDOW *window, bool show) {
  if (!window) return;
  if (show) SDL_ShowWindow(window->sdl);
  else SDL_HideWindow(window->sdl);
}

void platWindowRaise(platWINDOW *window) {
  if (window) SDL_RaiseWindow(window->sdl);
}

bool platWindowIsMinimized(const platWINDOW *window) {
  if (!window) return false;
  return window->minimized || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool platWindowHasFocus(const platWINDOW *window) { return window && window->focused; }

void platWindowGetSize(const platWINDOW *window, int32_t &width, int32_t &height) {
  width = height = 0;
  if (window) SDL_GetWindowSize(window->sdl, &width, &height);
}

void platWindowSetSize(platWINDOW *window, int32_t width, int32_t height) {
  if (window) SDL_SetWindowSize(window->sdl, width, height);
}

bool platWindowSetMode(platWINDOW *window, int32_t mode) {
  if (!window) return false;
  const uint32_t flags = mode == 0   ? 0u
                         : mode == 2 ? static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN)
                                     : static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (SDL_SetWindowFullscreen(window->sdl, flags) != 0) {
    SetError("SDL_SetWindowFullscreen");
    return false;
  }
  return true;
}

int32_t platWindowGetMode(const platWINDOW *window) {
  if (!window) return 0;
  const uint32_t flags = SDL_GetWindowFlags(window->sdl);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
  return (flags & SDL_WINDOW_FULLSCREEN) ? 2 : 0;
}

void platWindowShowCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool platWindowClipCursor(platWINDOW *window, bool clip) {
  if (!window) return false;
  if (!clip) return SDL_SetWindowMouseRect(window->sdl, nullptr) == 0;
  SDL_Rect rect{0, 0, 0, 0};
  SDL_GetWindowSize(window->sdl, &rect.w, &rect.h);
  return SDL_SetWindowMouseRect(window->sdl, &rect) == 0;
}

bool platWindowIsCursorClipped(const platWINDOW *window) {
  return window && SDL_GetWindowMouseRect(window->sdl) != nullptr;
}

bool platWindowGetCursorPosition(const platWINDOW *window, int32_t &x, int32_t &y) {
  x = y = 0;
  if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // The screen position also follows the cursor outside the window, where
  // SDL's own mouse state stops.
  int32_t screenX = 0, screenY = 0, windowX = 0, windowY = 0;
  SDL_GetGlobalMouseState(&screenX, &screenY);
  SDL_GetWindowPosition(window->sdl, &windowX, &windowY);
  x = screenX - windowX;
  y = screenY - windowY;
  return true;
}

bool platWindowWarpCursor(platWINDOW *window, int32_t x, int32_t y) {
  if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_WarpMouseInWindow(window->sdl, x, y);
  return true;
}

bool platKeyIsDown(uint32_t virtualKey) { return virtualKey < 256 && g_keys[virtualKey].load(); }

int32_t platWindowPump(platWINDOW_PROC proc, void *user) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  int32_t count = 0;
  SDL_Event e;
  auto send = [&](platWINDOW *w, uint32_t id, uint64_t wParam, uint64_t lParam) {
    proc({w, id, wParam, lParam}, user);
    ++count;
  };
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_WINDOWEVENT: {
        platWINDOW *w = FromId(e.window.windowID);
        if (!w) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_MOVED: send(w, platWM_MOVE, 0, PackPoint(e.window.data1, e.window.data2)); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED: {
            const bool maximized = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
            send(w, platWM_SIZE, maximized ? platSIZE_MAXIMIZED : platSIZE_RESTORED,
                 PackPoint(e.window.data1, e.window.data2));
            break;
          }
          case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            send(w, platWM_SIZE, platSIZE_MINIMIZED, 0);
            break;
          case SDL_WINDOWEVENT_RESTORED: {
            w->minimized = false;
            int32_t width = 0, height = 0;
            SDL_GetWindowSize(w->sdl, &width, &height);
            send(w, platWM_SIZE, platSIZE_RESTORED, PackPoint(width, height));
            break;
          }
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            w->focused = true;
            send(w, platWM_ACTIVATEAPP, 1, 0);
            send(w, platWM_ACTIVATE, platWA_ACTIVE, 0);
            send(w, platWM_SETFOCUS, 0, 0);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            w->focused = false;
            // Keys held while the focus left are released as far as the
            // game is concerned: it will not see their key-up.
            for (std::atomic<bool> &k : g_keys) k = false;
            send(w, platWM_ACTIVATE, platWA_INACTIVE, 0);
            send(w, platWM_ACTIVATEAPP, 0, 1);
            send(w, platWM_KILLFOCUS, 0, 0);
            break;
          case SDL_WINDOWEVENT_CLOSE: send(w, platWM_CLOSE, 0, 0); break;
          case SDL_WINDOWEVENT_LEAVE: send(w, platWM_MOUSELEAVE, 0, 0); break;
          default: break;
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        platWINDOW *w = FromId(e.key.windowID);
        const uint32_t vk = ToVirtualKey(e.key.keysym.sym);
        const bool down = e.type == SDL_KEYDOWN;
        if (vk) g_keys[vk] = down;
        if (!w || !vk) break;
        // Alt itself and keys pressed while Alt is held are system keys,
        // except when Ctrl is held too (AltGr on many layouts).
        const bool alt = g_keys[platVK_MENU] || vk == platVK_MENU;
        const bool sys = (alt && !g_keys[platVK_CONTROL]) || vk == platVK_F10;
        const uint32_t id = sys ? (down ? platWM_SYSKEYDOWN : platWM_SYSKEYUP) : (down ? platWM_KEYDOWN : platWM_KEYUP);
        send(w, id, vk, down ? 1u : 0xC0000001u);
        break;
      }
      case SDL_TEXTINPUT:
        if (platWINDOW *w = FromId(e.text.windowID)) EmitText(w, e.text.text, proc, user, count);
        break;
      case SDL_MOUSEMOTION:
        if (platWINDOW *w = FromId(e.motion.windowID)) send(w, platWM_MOUSEMOVE, 0, PackPoint(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        platWINDOW *w = FromId(e.button.windowID);
        if (!w) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t id = 0;
        if (e.button.button == SDL_BUTTON_LEFT) id = down ? platWM_LBUTTONDOWN : platWM_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT) id = down ? platWM_RBUTTONDOWN : platWM_RBUTTONUP;
        else if (e.button.button == SDL_BUTTON_MIDDLE) id = down ? platWM_MBUTTONDOWN : platWM_MBUTTONUP;
        if (id) send(w, id, 0, PackPoint(e.button.x, e.button.y));
        break;
      }
      case SDL_MOUSEWHEEL:
        if (platWINDOW *w = FromId(e.wheel.windowID)) {
          const int32_t delta = e.wheel.y * 120;
          send(w, platWM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, 0);
        }
        break;
      default: break;
    }
  }
  return count;
}

bool platWindowPushKey(platWINDOW *window, uint32_t virtualKey, bool down) {
  const SDL_Keycode key = FromVirtualKey(virtualKey);
  if (!window || key == SDLK_UNKNOWN) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window->id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  return Push(e);
}

bool platWindowPushFocus(platWINDOW *window, bool gained) {
  return PushWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST, 0, 0);
}

bool platWindowPushResize(platWINDOW *window, int32_t width, int32_t height) {
  return PushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, width, height);
}

bool platWindowPushMinimize(platWINDOW *window, bool minimized) {
  return PushWindowEvent(window, minimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED, 0, 0);
}

bool platWindowPushClose(platWINDOW *window) { return PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE, 0, 0); }

bool platWindowPushMouseMove(platWINDOW *window, int32_t x, int32_t y) {
  if (!window) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window->id;
  e.motion.x = x;
  e.motion.y = y;
  return Push(e);
}

bool platWindowPushMouseButton(platWINDOW *window, int32_t button, bool down, int32_t x, int32_t y) {
  static const uint8_t kButtons[] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (!window || button < 1 || button > 3) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window->id;
  e.button.button = kButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return Push(e);
}

bool platWindowPushWheel(platWINDOW *window, int32_t steps) {
  if (!window) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window->id;
  e.wheel.y = steps;
  return Push(e);
}

bool platWindowPushText(platWINDOW *window, const char *text) {
  if (!window || !text) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  if (std::strlen(text) >= sizeof(e.text.text)) return false;
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window->id;
  std::memcpy(e.text.text, text, std::strlen(text) + 1);
  return Push(e);
}
