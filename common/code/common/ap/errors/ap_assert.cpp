// Assertions, fatal-error raises, context texts and the error path's
// start-up.
#include "common/ap/errors/ap_assert.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_dialog.h"
#include "common/ap/errors/ap_report_sender.h"
#include "platform/crash/plat_crash.h"
#include "platform/os/plat_process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Read and written without a lock, as the switches are set once at
// start-up; the in-handler bit is only a guard against re-entry.
std::atomic<uint32_t> s_switches{0};

// What apErrorsInit put in place, for apErrorsShutdown to take back: the
// handler it chose (null when one was set already) and whether the fault
// handlers were its own to install.
std::atomic<apERROR_HANDLER *> s_chosenHandler{nullptr};
std::atomic<bool> s_installedFaultHandlers{false};

std::mutex &HistoryLock() {
  static std::mutex *lock = new std::mutex();
  return *lock;
}
dsARRAY<apASSERT_HISTORY_ENTRY> &History() {
  static dsARRAY<apASSERT_HISTORY_ENTRY> *history = new dsARRAY<apASSERT_HISTORY_ENTRY>();
  return *history;
}
dsARRAY<apFATAL_CONTEXT_OBJECT *> &ContextObjects() {
  static dsARRAY<apFATAL_CONTEXT_OBJECT *> *objects = new dsARRAY<apFATAL_CONTEXT_OBJECT *>();
  return *objects;
}

void Log(int level, const char *channel, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Log(int level, const char *channel, const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  apLogText(level, channel, text.CStr());
}

// Appends "\n<name>:<value>" per context object while the message stays
// within its buffer; an object that does not fit whole is left out.
size_t AppendContext(char *buffer, size_t length, size_t size) {
  for (apFATAL_CONTEXT_OBJECT *object : ContextObjects()) {
    dsSTRING value = object->GetValue();
    dsSTRING line = dsSTRING::Format("\n%s:%s", object->name, value.CStr());
    if (length + static_cast<size_t>(line.Length()) + 1 > size) break;
    std::memcpy(buffer + length, line.CStr(), static_cast<size_t>(line.Length()) + 1);
    length += static_cast<size_t>(line.Length());
  }
  return length;
}

/*
  The "asserts history" section: the logged assertions, oldest on top.
*/
class HISTORY_SOURCE : public apERROR_LOG_SOURCE {
public:
  void Write(apERROR_LOG_SCRATCH &, dsARRAY<dsSTRING> &lines) override {
    if (!(apAssertGetSwitches() & apASSERT_LOGGING)) return;
    std::lock_guard<std::mutex> guard(HistoryLock());
    if (History().IsEmpty()) return;
    lines.Add("Occurred asserts info, oldest on top");
    for (const apASSERT_HISTORY_ENTRY &entry : History())
      lines.Add(dsSTRING::Format("[%u]: %s(%d): %s: %s", entry.threadId, entry.file.CStr(), entry.line,
                                 entry.condition.CStr(), entry.message.CStr()));
  }
  dsSTRING GetTitle() const override { return "asserts history"; }
  dsSTRING GetKey() const override { return "asserts_history"; }
  int32_t GetFlags() const override { return 15; }
};

// Line breaks of a raised message become "\r\n", whatever they were.
dsSTRING NormaliseBreaks(const char *message) {
  dsSTRING out;
  for (const char *p = message ? message : ""; *p; ++p) {
    if (*p == '\r' && p[1] == '\n') continue;
    if (*p == '\n') out += "\r\n";
    else out += *p;
  }
  return out;
}

void FatalPathHook(const char *condition, const char *file, int line, const char *message) {
  apRaiseError(condition, file, line, message);
  // The raise came back: this thread is already processing a crash, and the
  // running crash's handler has been told. A fatal error never returns to
  // its caller, so the crash work ends here with the report as far as it got.
  std::fprintf(stderr, "Fatal error during crash processing: %s\n", message ? message : "");
  apCrashExit();
}

void AssertPathHook(const char *condition, const char *file, int line, const char *message) {
  apAssertHandler(condition, file, line, message);
}

}  // namespace

uint32_t apAssertGetSwitches() { return s_switches.load(std::memory_order_relaxed); }
void apAssertSetSwitches(uint32_t switches) { s_switches.store(switches, std::memory_order_relaxed); }

void apAssertReadSwitches() {
  uint32_t switches = apAssertGetSwitches() & apASSERT_IN_HANDLER;
  if (apErrorCfgBool("Asserts.isOffStrongAssert", false)) switches |= apASSERT_OFF;
  if (apErrorCfgBool("Asserts.enableAssertLogging", false)) {
    switches |= apASSERT_LOGGING;
    if (apErrorCfgBool("Asserts.enableAssertCallstackLogging", false)) switches |= apASSERT_LOG_CALLSTACK;
  }
  apAssertSetSwitches(switches);
}

void apAddFatalContextObject(apFATAL_CONTEXT_OBJECT *object) { ContextObjects().Add(object); }

void apAssertHandler(const char *condition, const char *file, int32_t line, const char *message) {
  uint32_t switches = apAssertGetSwitches();
  if (switches & (apASSERT_IN_HANDLER | apASSERT_OFF)) return;
  apAssertSetSwitches(switches | apASSERT_IN_HANDLER);
  if (!message) message = "Assertion failed";
  if (!condition) condition = "";
  if (!file) file = "";
  if (!(switches & apASSERT_LOGGING)) {
    apRunLogFlushHook();
    apRaiseError(condition, file, line, message);
    return;  // the in-handler bit stays: later assertions are ignored
  }
  uint32_t thread = static_cast<uint32_t>(platCrashThreadId());
  Log(apLOG_LEVEL_ERROR, "ap/assert", "[%u]: %s(%d): %s: %s", thread, file, line, condition, message);
  if (switches & apASSERT_LOG_CALLSTACK) {
    dsARRAY<dsSTRING> stack;
    if (apCallstackGet(stack)) {
      Log(apLOG_LEVEL_ERROR, "ap/assert/callstack", "[%u]: Callstack:", thread);
      for (const dsSTRING &frame : stack) Log(apLOG_LEVEL_ERROR, "ap/assert/callstack", "[%u]: %s", thread, frame.CStr());
    } else {
      Log(apLOG_LEVEL_ERROR, "ap/assert/callstack", "[%u]: Callstack collection failed", thread);
    }
    dsARRAY<dsSTRING> names;
    apErrorCfgStrings("Asserts.loggersToUseInAssertLogging", names);
    for (const dsSTRING &name : names) {
      if (name.IsEmpty()) continue;
      dsARRAY<dsSTRING> lines;
      apErrorLogWriteSource(name.CStr(), lines);
      if (lines.IsEmpty()) {
        Log(apLOG_LEVEL_ERROR, "ap/assert/info", "[%u]: %s is empty or unavailable", thread, name.CStr());
        continue;
      }
      Log(apLOG_LEVEL_ERROR, "ap/assert/info", "[%u]: %s:", thread, name.CStr());
      for (const dsSTRING &text : lines) Log(apLOG_LEVEL_ERROR, "ap/assert/info", "[%u]: %s", thread, text.CStr());
    }
  }
  {
    std::lock_guard<std::mutex> guard(HistoryLock());
    History().Add(apASSERT_HISTORY_ENTRY{thread, dsSTRING(file), line, dsSTRING(condition), dsSTRING(message)});
  }
  apRunLogFlushHook();
  apAssertSetSwitches(apAssertGetSwitches() & ~apASSERT_IN_HANDLER);
}

void apAssertGetHistory(dsARRAY<apASSERT_HISTORY_ENTRY> &out) {
  std::lock_guard<std::mutex> guard(HistoryLock());
  out = History();
}

void apRaiseError(const char *condition, const char *file, int32_t line, const char *message) {
  apERROR_RECORD record;
  apErrorReportPrepare(record.sections);
  record.file = file ? file : "";
  record.line = line;
  record.condition = condition ? condition : "";
  record.message = NormaliseBreaks(message);
  if (apIsDebuggerPresent()) {
    dsSTRING text = apFormatErrorRecord(record, apERROR_SECTION_DEBUGGER);
    std::fprintf(stderr, "%s\n", text.CStr());
    platCrashBreak();
  }
  apGetOwnErrorProcessor()->Raise(record);
}

bool apIsDebuggerPresent() {
  return platDebuggerAttached();
}

void apErrorsRegisterSections() {
  static std::once_flag once;
  std::call_once(once, [] {
    apErrorLogAddCallstackSource();
    apErrorLogAddSource("asserts history", new HISTORY_SOURCE());
  });
}

bool apErrorsInit() {
  apErrorsRegisterSections();
  apSetFatalContextHook(AppendContext);
  apSetFatalPathHook(FatalPathHook);
  apSetAssertPathHook(AssertPathHook);
  apAssertReadSwitches();
  if (!apGetErrorHandler()) {
    if (apErrorCfgBool("ShowErrors.CrashHandlerSilentMode", false)) apErrorsUseSilentHandler();
    else apErrorsUseDialogHandler();
    s_chosenHandler.store(apGetErrorHandler());
  }
  if (!platCrashIsInstalled()) s_installedFaultHandlers.store(true);
  return apGpfInstall();
}

void apErrorsShutdown() {
  if (s_installedFaultHandlers.exchange(false)) platCrashUninstall();
  apSetFatalContextHook(nullptr);
  apSetFatalPathHook(nullptr);
  apSetAssertPathHook(nullptr);
  apAssertSetSwitches(apAssertGetSwitches() & apASSERT_IN_HANDLER);
  apERROR_HANDLER *chosen = s_chosenHandler.exchange(nullptr);
  if (chosen && apGetErrorHandler() == chosen) apSetErrorHandler(nullptr);
}
