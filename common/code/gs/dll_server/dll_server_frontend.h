// The interface between the game and the companion server library: the two
// plain C entry points the library exports and the one object (the
// frontend) the game talks to. The game and the library each hold their own
// copy of the engine, so nothing crosses between them but these virtual
// calls, plain texts and the event managers' Receive.
#pragma once

#include <cstdint>

#include "common/ds/ds_string_ref.h"

class dllSERVER_EVENT_MANAGER;

/*
 * dllSERVER_FRONTEND
 *
 * Implemented inside the library; the slot order is the contract between
 * two separately linked programs, so new operations go at the end only.
 * Start returns at once and runs the server on a thread of its own (false
 * when it could not: the game then destroys the frontend and unloads the
 * library); Shutdown returns once that thread has ended. The game never
 * deletes the frontend: DLL_DestroyServer does, inside the library.
 */
class dllSERVER_FRONTEND {
public:
  virtual bool Start(dsSTRING_REF cmdLine, bool startKvlOnInit, void *sharedLevelData,
                     dllSERVER_EVENT_MANAGER *gameEvents) = 0;
  virtual void Shutdown() = 0;
  virtual void StartKvl(dsSTRING_REF cmdLine) = 0;
  virtual void StopKvl() = 0;
  virtual bool IsKvlRunning() = 0;
  // 0 ready, -2 time-out, -1 failure.
  virtual int32_t WaitKvlReady(int32_t timeoutMs) = 0;
  // True asks the server to boost its threads.
  virtual void NotifyFocus(bool focused) = 0;
  virtual ~dllSERVER_FRONTEND() = default;
};

// The library's exports, both without arguments.
constexpr const char *dllSERVER_CREATE_EXPORT = "DLL_CreateServer";
constexpr const char *dllSERVER_DESTROY_EXPORT = "DLL_DestroyServer";
extern "C" {
typedef dllSERVER_FRONTEND *(*dllSERVER_CREATE_FN)();
typedef void (*dllSERVER_DESTROY_FN)();
}
