// The start-up table's names for bits of the application state word (one
// word, kept by gs/app) and the window state word the table sets.
#pragma once

#include <cstdint>

#include "gs/app/gs_app_state.h"

// Bits of the application state word under the start-up table's names.
enum : uint32_t {
  gsAPP_ACTIVE = GS_STA_ACTIVE,
  gsAPP_QUIT = GS_STA_QUIT,
  gsAPP_STARTUP_RUNNING = GS_STA_STARTING,
  gsAPP_STARTUP_UNFINISHED = GS_STA_STARTUP_PENDING,
  gsAPP_ENGINE_STARTED = GS_STA_ENGINE_STARTUP,
  gsAPP_ACTIVATE_REQUESTED = GS_STA_ACTIVATE,
};
// gsWindowStateFlags bits set by the start-up.
enum : uint32_t {
  gsWINDOW_STARTUP = 0x40,
  gsWINDOW_LOW_VIOLENCE = 0x2000,
};

// Read with plain loads; only the main thread changes it.
extern uint32_t gsWindowStateFlags;
