// Exception processing: the error processor that serialises a crash on one
// thread, the replaceable error handler that decides what a crash produces,
// the crash gate that writes it, and the installation of the fault handlers.
#pragma once

#include <atomic>
#include <cstdint>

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
  // The crash work when the heap cannot be used (another thread holds the
  // allocator's lock, or this one crashed inside the allocator): it runs in
  // the fault handler and may use only what was prepared before the crash,
  // neither allocating nor taking a lock. The process ends after it.
  virtual void ProcessWithoutHeap(platCRASH_CONTEXT *) {}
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
  apCRASH_ENTRY: admits one thread to a piece of crash work. It is passed
  inside the fault handler, so it is one atomic owner word and a state word:
  no lock (a lock may be held by the very thread that crashed, or by one that
  now waits on this entry), nothing allocated.
*/
class apCRASH_ENTRY {
public:
  enum RESULT {
    FIRST,         // the caller now owns the work
    SAME_THREAD,   // the owner came back (a crash inside the work, or after it)
    OTHER_THREAD,  // another thread owns the work
  };
  RESULT Enter();
  // The owner's work is done (the process is about to end).
  void Finish() { state_.store(2); }
  bool IsFinished() const { return state_.load() == 2; }
  // Sleeps while another thread's work runs, at most milliseconds; true when
  // it finished meanwhile.
  bool WaitForFinish(int32_t milliseconds) const;
  int32_t Owner() const { return owner_.load(); }

private:
  std::atomic<int32_t> owner_{0};  // kernel thread id, 0 while free
  std::atomic<int32_t> state_{0};  // 0 free, 1 running, 2 finished
};

// How long a thread that crashes while another reports waits for that
// report before it ends the process itself: the first may be stuck on
// something the second holds.
constexpr int32_t apCRASH_OTHER_THREAD_WAIT_MS = 60 * 1000;

// The last road out of the crash path: text written straight to standard
// error, exit status 255, nothing flushed. Safe in the fault handler.
[[noreturn]] void apCrashLastResort(const char *text);

/*
  apONE_SHOT_CRASH_GATE: a gate whose work runs once. A crash that reaches it
  again on the writing thread, while the first is being written or after,
  ends the process at once with a message rather than writing over the first
  report. Another thread that reaches it waits for the first write to end
  (or for apCRASH_OTHER_THREAD_WAIT_MS), then ends the process the same way.
*/
class apONE_SHOT_CRASH_GATE : public apCRASH_GATE {
public:
  void HandleCrash(platCRASH_CONTEXT *info) final;

protected:
  // The gate's work, for the first crash only.
  virtual void HandleFirstCrash(platCRASH_CONTEXT *info) = 0;

private:
  apCRASH_ENTRY entry_;
};

/*
  apERROR_PROCESSOR: one per module. Its entry is claimed by the faulting
  thread for good, so other threads that fault or raise meanwhile wait (see
  apCRASH_ENTRY) and the report names only the first crash.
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
  apCRASH_ENTRY entry;
  int32_t processingThread = 0;
};

// Appends the address of the exported function `name` of every module of
// the process that exports it, in the order the system lists the modules
// (the executable first). Nothing is appended when none does.
void apFindModuleExports(const char *name, dsARRAY<void *> &out);

// Exported entries through which the processor of the executable takes over
// crashes in a companion library and hands crash data across modules.
extern "C" __attribute__((visibility("default"))) void apSetErrorProcessor(apERROR_PROCESSOR *processor);
extern "C" __attribute__((visibility("default"))) void apProcessExceptionDllCall(platCRASH_CONTEXT *info);

apERROR_PROCESSOR *apGetOwnErrorProcessor();
apERROR_PROCESSOR *apGetErrorProcessor();

// Processes a fault (called by the signal handlers). Ends the process, or
// returns when this thread is already processing a crash (a fault inside the
// crash work is left to the system). When the heap cannot be used it runs
// the handler's ProcessWithoutHeap instead of the full crash work.
void apProcessException(platCRASH_CONTEXT *info);

// True when the crash work may allocate: this thread is not inside the
// allocator, and the allocator's lock comes free within waitMs. Safe in the
// fault handler (it only tries the lock).
bool apCrashHeapUsable(int32_t waitMs);

// Finds, in every module loaded now, the crash entry of those built with
// their own crash path, so that a fault in one of them reaches its own path
// without a library look-up inside the fault handler. Done by apGpfInstall;
// call it again after loading or unloading such a module.
void apGpfRefreshModules();

// The description of a fault with no record ("Unhandled exception
// happened", signal, addresses, reason) into out, formatted without
// allocating. Returns the length.
int32_t apDescribeFaultSignalSafe(const platCRASH_CONTEXT &info, char *out, int32_t size);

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
