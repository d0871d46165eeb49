// Storage of the hooks that higher modules install into the platform core,
// and the fallbacks used while none is installed.
#include "common/ap/services/ap_hooks.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static apLOG_TEXT_HOOK s_logText;
static apLOG_FLUSH_HOOK s_logFlush;
static apFATAL_PATH_HOOK s_fatalPath;
static apASSERT_PATH_HOOK s_assertPath;
static apFATAL_CONTEXT_HOOK s_fatalContext;
static apCFG_BOOL_HOOK s_configBool;

// Hooks are installed at start-up but read from any thread: plain atomic
// loads and stores keep the pointer whole.
template <typename T>
static T Load(T &slot) {
  return __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
}
template <typename T>
static void Store(T &slot, T value) {
  __atomic_store_n(&slot, value, __ATOMIC_RELEASE);
}

void apSetLogTextHook(apLOG_TEXT_HOOK hook) { Store(s_logText, hook); }
apLOG_TEXT_HOOK apGetLogTextHook() { return Load(s_logText); }

void apLogText(int level, const char *channel, const char *text) {
  if (apLOG_TEXT_HOOK hook = Load(s_logText)) {
    hook(level, channel, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", channel ? channel : "", text ? text : "");
  std::fflush(stderr);
}

void apSetLogFlushHook(apLOG_FLUSH_HOOK hook) { Store(s_logFlush, hook); }
apLOG_FLUSH_HOOK apGetLogFlushHook() { return Load(s_logFlush); }
void apRunLogFlushHook() {
  if (apLOG_FLUSH_HOOK hook = Load(s_logFlush)) hook();
}

void apSetFatalPathHook(apFATAL_PATH_HOOK hook) { Store(s_fatalPath, hook); }

static void PrintReport(const char *kind, const char *condition, const char *file, int line,
                        const char *message) {
  std::fprintf(stderr, "%s: %s(%d): %s%s%s\n", kind, file ? file : "", line,
               condition && *condition ? condition : "", condition && *condition ? ": " : "",
               message ? message : "");
  std::fflush(stderr);
}

void apFatalPath(const char *condition, const char *file, int line, const char *message) {
  apRunLogFlushHook();
  if (apFATAL_PATH_HOOK hook = Load(s_fatalPath)) hook(condition, file, line, message);
  PrintReport("Fatal error", condition, file, line, message);
  apCrashStop(1);
}

void apSetAssertPathHook(apASSERT_PATH_HOOK hook) { Store(s_assertPath, hook); }

void apAssertPath(const char *condition, const char *file, int line, const char *message) {
  if (!message) message = "Assertion failed";
  if (apASSERT_PATH_HOOK hook = Load(s_assertPath)) {
    hook(condition, file, line, message);
    return;
  }
  apRunLogFlushHook();
  PrintReport("Assertion failed", condition, file, line, message);
  apCrashStop(1);
}

void apSetFatalContextHook(apFATAL_CONTEXT_HOOK hook) { Store(s_fatalContext, hook); }
size_t apGetFatalContextText(char *buffer, size_t length, size_t size) {
  if (apFATAL_CONTEXT_HOOK hook = Load(s_fatalContext)) return hook(buffer, length, size);
  return length;
}

void apSetConfigBoolHook(apCFG_BOOL_HOOK hook) { Store(s_configBool, hook); }
bool apConfigBool(const char *name, bool defaultValue) {
  if (apCFG_BOOL_HOOK hook = Load(s_configBool)) return hook(name, defaultValue);
  return defaultValue;
}

// The pointee is volatile too: with only the pointer volatile the compiler
// may still drop a store it can prove goes to address zero. The sanitizers
// would report the store instead of letting it fault into the crash handler.
__attribute__((no_sanitize("address", "undefined"))) void apCrashStop(int value) {
  volatile int *volatile zero = nullptr;
  *zero = value;
  std::raise(SIGSEGV);
  std::abort();
}
