// The clipboard over SDL2.
#include "platform/window/plat_clipboard.h"

#include <SDL.h>

#include <cstring>

namespace {
// SDL's clipboard belongs to its video subsystem; a process that never
// started one (tests, servers) has no clipboard.
bool HasVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

size_t platClipboardGetText(char *buffer, size_t bufferSize) {
  if (buffer && bufferSize) buffer[0] = 0;
  if (!HasVideo() || !SDL_HasClipboardText()) return 0;
  char *text = SDL_GetClipboardText();
  if (!text) return 0;
  const size_t length = std::strlen(text);
  if (buffer && bufferSize) {
    const size_t n = length < bufferSize - 1 ? length : bufferSize - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  SDL_free(text);
  return length;
}

bool platClipboardSetText(const char *text) {
  if (!HasVideo()) return false;
  return SDL_SetClipboardText(text ? text : "") == 0;
}
