// The requested video configuration as the window and the renderer share it:
// window mode, output size and window position (kept in the "Video"
// section), the window mode the window has applied, and the renderer's
// display flags, all changed under the display lock. The window's message
// handling raises the flags; the window applies mode changes, the renderer
// takes the rest.
#pragma once

#include <cstdint>
#include <mutex>

// Window modes of "Video.WindowMode": 0 windowed, any other value a
// full-screen kind; the toggle uses 2, exclusive full screen.
enum : int32_t { gsWINDOW_MODE_WINDOWED = 0, gsWINDOW_MODE_EXCLUSIVE = 2 };

struct gsVIDEO_REQUEST {
  int32_t windowMode = 1;  // Video.WindowMode
  int32_t width = 1280;    // Video.OutputSizeX
  int32_t height = 720;    // Video.OutputSizeY
  int32_t x = -1;          // Video.WindowPosX; negative: centred
  int32_t y = -1;          // Video.WindowPosY
};
// Reads the request from the configuration (defaults for missing keys).
gsVIDEO_REQUEST gsReadVideoRequest();
// Writes the request and saves the "video" section.
void gsWriteVideoRequest(const gsVIDEO_REQUEST &request);
// The window mode of the last request read or written. The configuration
// belongs to the main thread; the window's thread reads this copy.
int32_t gsGetRequestedWindowMode();

// The renderer's display flags (consumed by whoever applies them).
struct gsDISPLAY_FLAGS {
  bool resolutionChanged = false;
  bool fullscreenToggle = false;
  bool displayReset = false;
  bool windowModeChangePending = false;
};
std::recursive_mutex &gsDisplayLock();
// Under gsDisplayLock.
gsDISPLAY_FLAGS &gsDisplayFlags();

// The mode the window is in now (set by the window when it applies one).
int32_t gsGetAppliedWindowMode();
void gsSetAppliedWindowMode(int32_t mode);

// Queries of the requested mode and size; false before a configuration exists.
bool gsIsFullscreen();
bool gsIsWindowMode2();
// Output width over height, in single precision, above 16:9.
bool gsIsWiderThan16By9();
// Windowed to exclusive full screen, anything else to windowed; engine
// control hears the old and the new mode when it changed.
void gsToggleWindowMode();
