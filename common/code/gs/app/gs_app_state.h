// The process-wide application state word and the ordered callback lists the
// start-up, the driver and the main loop run. Every change of the state word
// is an atomic OR or AND: a signal handler or a console thread may set the
// quit bit while the main thread changes others.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"

// Bits of gsAppStateFlags.
enum : uint32_t {
  GS_STA_ACTIVE = 0x1,                // the activation list has run
  GS_STA_QUIT = 0x4,                  // quit requested; never cleared
  GS_STA_STARTING = 0x8,              // start-up or script entry in progress
  GS_STA_STARTUP_PENDING = 0x80,      // start-up not finished
  GS_STA_FRAME_UPDATE = 0x100,        // the frame's update running
  GS_STA_FRAME_BODY = 0x200,          // the frame body running
  GS_STA_ENGINE_STARTUP = 0x400,      // the engine start-up table has begun
  GS_STA_LEVEL_LOADED = 0x2000,       // a level is loaded and playing
  GS_STA_ACTIVATE = 0x8000,           // activation requested
  GS_STA_ACTIVATING = 0x10000,        // activation callbacks running
  GS_STA_KVL_RESTARTING = 0x20000,    // script restart or termination running
  GS_STA_KVL_ENTERED = 0x80000,       // the script entry point succeeded; termination owed
  GS_STA_KVL_RESTART_REQ = 0x100000,  // a script restart is asked for
};

uint32_t gsGetAppState();
void gsSetAppState(uint32_t bits);
void gsClearAppState(uint32_t bits);
inline bool gsTestAppState(uint32_t bits) { return (gsGetAppState() & bits) != 0; }

// Sets GS_STA_QUIT; loops and start-up checks stop at their next test.
// Safe from a signal handler.
void gsRequestQuit();
inline bool gsIsQuitRequested() { return gsTestAppState(GS_STA_QUIT); }

/*
 * gsCALLBACK_LIST
 *
 * An ordered list of callables without arguments. Run walks it by index and
 * reads the length again after each call, so an entry may append further
 * entries and they run in the same pass. Each entry has an id for removal.
 */
class gsCALLBACK_LIST {
public:
  typedef dsCALLABLE<void()> CALL;

  // Returns the entry's id (never 0).
  int32_t Add(const CALL &call);
  bool Remove(int32_t id);
  void Clear();
  int32_t Count() const { return entries.Length(); }
  void Run();

private:
  struct ENTRY {
    int32_t id;
    CALL call;
  };
  dsARRAY<ENTRY> entries;
  int32_t nextId = 1;
};

// The driver's lists, filled by module start-up functions.
gsCALLBACK_LIST &gsPostStartCallbacks();        // after the packages are mounted
gsCALLBACK_LIST &gsPreLoopCallbacks();          // just before the main loop
gsCALLBACK_LIST &gsShutdownCallbacks();         // after the script termination
gsCALLBACK_LIST &gsPreKvlLoadCallables();       // at the start of script loading
gsCALLBACK_LIST &gsKvlTerminationCallables();   // right after the script termination
// The main loop's activation switch.
gsCALLBACK_LIST &gsActivationCallbacks();
gsCALLBACK_LIST &gsDeactivationCallbacks();
