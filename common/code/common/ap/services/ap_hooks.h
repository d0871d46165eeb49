// Hooks through which the platform core reaches services that are built above
// it: the logger, the crash path and the configuration registry. The higher
// module installs its function in its start-up function; until then the core
// falls back to the standard error stream and to a plain deliberate crash.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------
// Logging
// ---------------------------------------------------------------------------

// Log levels as the logger numbers them.
enum : int {
  apLOG_LEVEL_TRACE = 1,
  apLOG_LEVEL_DEBUG = 2,
  apLOG_LEVEL_MESSAGE = 3,
  apLOG_LEVEL_WARNING = 4,
  apLOG_LEVEL_ERROR = 5,
  apLOG_LEVEL_CRITICAL = 6,
};

// Writes one formatted message at a level on a channel ("fatal errors",
// "ap_os/win32", ...). The logger installs it at start-up and queues what
// arrives before it runs ("(log before init)") itself.
typedef void (*apLOG_TEXT_HOOK)(int level, const char *channel, const char *text);
void apSetLogTextHook(apLOG_TEXT_HOOK hook);
apLOG_TEXT_HOOK apGetLogTextHook();
// Logs through the hook, or writes "<channel>: <text>" to standard error when
// no logger is installed.
void apLogText(int level, const char *channel, const char *text);
// Hands pending log records to the handlers before the process stops.
typedef void (*apLOG_FLUSH_HOOK)();
void apSetLogFlushHook(apLOG_FLUSH_HOOK hook);
apLOG_FLUSH_HOOK apGetLogFlushHook();
void apRunLogFlushHook();

// ---------------------------------------------------------------------------
// Fatal path, assertions and fatal context
// ---------------------------------------------------------------------------

// The crash path: records {condition, file, line, message}, writes the dump
// and report, and never returns. Without a hook the report goes to standard
// error and the process stops with a deliberate crash.
typedef void (*apFATAL_PATH_HOOK)(const char *condition, const char *file, int line, const char *message);
void apSetFatalPathHook(apFATAL_PATH_HOOK hook);
[[noreturn]] void apFatalPath(const char *condition, const char *file, int line, const char *message);

// The assertion path (message may be null: "Assertion failed"). An installed
// hook may return (an ignored assertion); without one the process stops.
typedef void (*apASSERT_PATH_HOOK)(const char *condition, const char *file, int line, const char *message);
void apSetAssertPathHook(apASSERT_PATH_HOOK hook);
void apAssertPath(const char *condition, const char *file, int line, const char *message);

// Appends one "\n<provider>:<value>" line per registered context provider to
// buffer (zero-terminated, never past size), returning the new length.
typedef size_t (*apFATAL_CONTEXT_HOOK)(char *buffer, size_t length, size_t size);
void apSetFatalContextHook(apFATAL_CONTEXT_HOOK hook);
size_t apGetFatalContextText(char *buffer, size_t length, size_t size);

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

// Reads a bool configuration variable by its "Section.key" name; the registry
// installs it. Without one every variable has its default.
typedef bool (*apCFG_BOOL_HOOK)(const char *name, bool defaultValue);
void apSetConfigBoolHook(apCFG_BOOL_HOOK hook);
bool apConfigBool(const char *name, bool defaultValue);

// ---------------------------------------------------------------------------
// Deliberate stop
// ---------------------------------------------------------------------------

// Stops the process with an access violation (a store of value at address
// zero) that the crash handler turns into a dump and report. The store goes
// through a volatile pointer so that the optimiser can neither drop it nor
// turn it into something else; should a handler return, SIGSEGV is raised and
// then the process aborts, so this never returns.
[[noreturn]] void apCrashStop(int value);
