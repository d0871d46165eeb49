// Clipboard text through SDL2. Without a video subsystem (a headless run)
// reading gives "" and writing does nothing.
#pragma once

#include <cstddef>

// Copies the clipboard's text (UTF-8) into buffer, cut to fit and always
// zero-terminated; answers the full length of the text, 0 when the
// clipboard cannot be read or holds no text.
size_t platClipboardGetText(char *buffer, size_t bufferSize);
// Replaces the clipboard's text (UTF-8); "" empties it. False when the
// clipboard cannot be written.
bool platClipboardSetText(const char *text);
