// The front of the error path: the assertion handler with its switches and
// history, the fatal-error raise, the context texts appended to every
// fatal and assertion message, and the start-up of the whole error path.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Assertion switch bits.
enum : uint32_t {
  apASSERT_IN_HANDLER = 1,      // inside the handler: further assertions return at once
  apASSERT_OFF = 2,             // "Asserts.isOffStrongAssert"
  apASSERT_LOGGING = 16,        // "Asserts.enableAssertLogging": log, keep, continue
  apASSERT_LOG_CALLSTACK = 64,  // "Asserts.enableAssertCallstackLogging" (with logging only)
};
uint32_t apAssertGetSwitches();
void apAssertSetSwitches(uint32_t switches);
// Reads the three switches from the configuration.
void apAssertReadSwitches();

/*
  apFATAL_CONTEXT_OBJECT: a named value appended ("\n<name>:<value>") to every
  fatal-error and assertion message, such as the object being debugged.
  Registered objects are not owned and never removed.
*/
class apFATAL_CONTEXT_OBJECT {
public:
  explicit apFATAL_CONTEXT_OBJECT(const char *name) : name(name) {}
  virtual ~apFATAL_CONTEXT_OBJECT() = default;
  virtual dsSTRING GetValue() const = 0;
  const char *name;
};
void apAddFatalContextObject(apFATAL_CONTEXT_OBJECT *object);

// The decision for one failed assertion (message null: "Assertion failed").
void apAssertHandler(const char *condition, const char *file, int32_t line, const char *message);
// Builds the record and raises it on this module's error processor.
void apRaiseError(const char *condition, const char *file, int32_t line, const char *message);

struct apASSERT_HISTORY_ENTRY {
  uint32_t threadId;
  dsSTRING file;
  int32_t line;
  dsSTRING condition;
  dsSTRING message;
};
// A copy of the kept assertions, oldest first.
void apAssertGetHistory(dsARRAY<apASSERT_HISTORY_ENTRY> &out);

bool apIsDebuggerPresent();

// Registers the "callstack" and "asserts history" sections once.
void apErrorsRegisterSections();
// Installs the error path: the fatal, assertion and context hooks of the
// platform core, the "callstack" and "asserts history" sections, the fault
// handlers, and the error handler when none is set: the silent report
// writer with "ShowErrors.CrashHandlerSilentMode", else the report dialog.
// Safe to call more than once.
bool apErrorsInit();
// Undoes apErrorsInit at shutdown: the fault handlers it installed come off,
// the fatal, assertion and context hooks go back to the platform core's
// fallbacks, the assertion switches it read are cleared, and the error
// handler it chose stops being current (a handler someone set since stays).
// A later apErrorsInit then chooses again from the configuration of its own
// start-up. The sections stay registered.
void apErrorsShutdown();
