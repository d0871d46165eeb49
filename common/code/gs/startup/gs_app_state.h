// The process-wide application and window state words. Both are read with
// plain loads; every change of the application word is an atomic OR or AND,
// since a console handler thread also sets the quit flag.
#pragma once

#include <cstdint>

// gsAppStateFlags bits used by the start-up.
enum : uint32_t {
  gsAPP_ACTIVE = 0x1,
  gsAPP_QUIT = 0x4,
  gsAPP_STARTUP_RUNNING = 0x8,
  gsAPP_STARTUP_UNFINISHED = 0x80,
  gsAPP_ENGINE_STARTED = 0x400,
  gsAPP_ACTIVATE_REQUESTED = 0x8000,
};
// gsWindowStateFlags bits set by the start-up.
enum : uint32_t {
  gsWINDOW_STARTUP = 0x40,
  gsWINDOW_LOW_VIOLENCE = 0x2000,
};

extern uint32_t gsAppStateFlags;
extern uint32_t gsWindowStateFlags;

inline void gsAppStateSet(uint32_t bits) { __atomic_fetch_or(&gsAppStateFlags, bits, __ATOMIC_SEQ_CST); }
inline void gsAppStateClear(uint32_t bits) { __atomic_fetch_and(&gsAppStateFlags, ~bits, __ATOMIC_SEQ_CST); }
inline bool gsAppQuitRequested() { return (__atomic_load_n(&gsAppStateFlags, __ATOMIC_ACQUIRE) & gsAPP_QUIT) != 0; }
