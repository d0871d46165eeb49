// Exception processing: the error processor that serialises a crash on one
// thread, the replaceable error handler that decides what a crash produces,
// the crash gate that writes it, and the installation of the fault handlers.
#pragma once

#include <cstdint>
#include <mutex>

#include "common/ap/errors/ap_error_entry.h"

struct platCRASH_CONTEXT;

/*
  apERROR_HANDLER: the crash strategy (silent report writer, report dialog,
  the game's crash reporter). Process does the crash work and normally ends
  the process through the GPF step.
*/
class apERROR_HANDLER {
public:
  virtual ~apERROR_HANDLER() = default;
  virtual void Process(apERROR_RECORD &record) = 0;
  virtual void OnRaise(apERROR_RECORD &) {}
  virtual void OnNestedError(const apERROR_RECORD &) {}
};

/*
  apCRASH_GATE: the one object the GPF step calls to write the dump and the
  report.
*/
class apCRASH_GATE {
public:
  virtual ~apCRASH_GATE() = default;
  virtual void HandleCrash(platCRASH_CONTEXT *info) = 0;
};

/*
  apONE_SHOT_CRASH_GATE: a gate whose work runs once. A crash that reaches it
  again, while the first is being written or after, ends the process at once
  with a message rather than writing over the first report. The lock is
  recursive so that a re-entry on the writing thread meets the check instead
  of waiting on itself; other threads wait for the first write to finish.
*/
class apONE_SHOT_CRASH_GATE : public apCRASH_GATE {
public:
  void HandleCrash(platCRASH_CONTEXT *info) final;

protected:
  // The gate's work, for the first crash only.
  virtual void HandleFirstCrash(platCRASH_CONTEXT *info) = 0;

private:
  std::recursive_mutex lock_;
  bool fired_ = false;
};

/*
  apERROR_PROCESSOR: one per module. Its lock is taken by the faulting thread
  and held until the process ends, so other threads that fault or raise
  meanwhile wait on it and the report names only the first crash.
*/
class apERROR_PROCESSOR {
public:
  apERROR_PROCESSOR();
  // Starts a crash with this record (a fatal error or raised assertion): a
  // store to address zero carries it into the fault handler. Returns only
  // when called by the thread already processing a crash (nested error).
  void Raise(const apERROR_RECORD &record);
  // The crash work for a fault; returns what the handler's Process returns.
  void Process(platCRASH_CONTEXT *info);

  bool started = false;
  apERROR_HANDLER *handler = nullptr;
  apERROR_RECORD record;
  platCRASH_CONTEXT *exception = nullptr;
  std::recursive_mutex lock;
  int32_t processingThread = 0;
};

// Exported entries through which the processor of the executable takes over
// crashes in a companion library and hands crash data across modules.
extern "C" __attribute__((visibility("default"))) void apSetErrorProcessor(apERROR_PROCESSOR *processor);
extern "C" __attribute__((visibility("default"))) void apProcessExceptionDllCall(platCRASH_CONTEXT *info);

apERROR_PROCESSOR *apGetOwnErrorProcessor();
apERROR_PROCESSOR *apGetErrorProcessor();

// Processes a fault (called by the signal handlers). Ends the process, or
// returns when this thread is already processing a crash (a fault inside the
// crash work is left to the system).
void apProcessException(platCRASH_CONTEXT *info);

// The GPF step: hands the stored crash context to the current gate, then
// ends the process with exit code -1 (status 255) unless a debugger holds it.
void apGpfHandleCrash();

// Current handler and gate. Setting a handler deletes the one set before
// (handlers are owned here); gates are owned by their handlers.
void apSetErrorHandler(apERROR_HANDLER *handler);
apERROR_HANDLER *apGetErrorHandler();
void apSetCrashGate(apCRASH_GATE *gate);
apCRASH_GATE *apGetCrashGate();

// Crash callbacks (no arguments) run by Process; error callbacks (the record)
// run first by every handler's Process. Neither is ever removed.
typedef void (*apCRASH_CALLBACK)();
void apAddCrashCallback(apCRASH_CALLBACK callback);
typedef void (*apERROR_CALLBACK)(void *context, const apERROR_RECORD &record);
int32_t apAddErrorCallback(apERROR_CALLBACK callback, void *context);
void apCallErrorCallbacks(const apERROR_RECORD &record);

// Set once a crash is processed; the window procedure stops handling then.
bool apIsCrashInProgress();

// Installs the fault signal handlers and the terminate handler, routed to
// apProcessException. Done by apErrorsInit.
bool apGpfInstall();

// Ends the process the way every crash road ends: pending log records
// flushed, exit status 255 (exit code -1), no static destructors.
[[noreturn]] void apCrashExit();
