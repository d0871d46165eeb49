// The error processor, the current handler and gate, the GPF step and the
// routing of fault signals into them.
#include "common/ap/errors/ap_gpf_pc.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/startup/ap_outer_scope.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ap/threads/ap_thread.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/os/plat_os.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

apERROR_PROCESSOR &OwnProcessor() {
  // Built before anything can fault and never destroyed: a crash during
  // static destruction still finds it.
  static apERROR_PROCESSOR *processor = new apERROR_PROCESSOR();
  return *processor;
}

std::atomic<apERROR_PROCESSOR *> s_current{nullptr};
std::atomic<apERROR_HANDLER *> s_handler{nullptr};
std::atomic<apCRASH_GATE *> s_gate{nullptr};
std::atomic<bool> s_crashInProgress{false};

// How long the crash path waits for the allocator's lock held by another
// thread before it takes the road that needs no heap.
constexpr int32_t kHeapWaitMs = 1000;

std::mutex &CallbackLock() {
  static std::mutex *lock = new std::mutex();
  return *lock;
}
dsARRAY<apCRASH_CALLBACK> &CrashCallbacks() {
  static dsARRAY<apCRASH_CALLBACK> *list = new dsARRAY<apCRASH_CALLBACK>();
  return *list;
}
struct ERROR_CALLBACK {
  apERROR_CALLBACK callback;
  void *context;
};
dsARRAY<ERROR_CALLBACK> &ErrorCallbacks() {
  static dsARRAY<ERROR_CALLBACK> *list = new dsARRAY<ERROR_CALLBACK>();
  return *list;
}

// The forced fault that carries a raised error into exception processing.
// The sanitizers would report the store instead of letting it fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreToAddressZero(int value) {
  volatile int *volatile zero = nullptr;
  *zero = value;
}

void CallEveryModule(const char *name, void *argument) {
  dsARRAY<void *> functions;
  apFindModuleExports(name, functions);
  for (void *f : functions) reinterpret_cast<void (*)(void *)>(f)(argument);
}

dsSTRING DescribeFault(const platCRASH_CONTEXT &info) {
  dsSTRING text = "Unhandled exception happened";
  if (info.signal)
    text += dsSTRING::Format("\r\n%s (code %d) at address 0x%016llX, instruction 0x%016llX",
                             platCrashSignalName(info.signal), info.code,
                             static_cast<unsigned long long>(info.faultAddress),
                             static_cast<unsigned long long>(info.pc));
  if (info.reason[0]) {
    text += "\r\n";
    text += info.reason;
  }
  return text;
}

// A fault close to the stack pointer is the stack running out: there is no
// room left on it for the crash work.
bool IsStackOverflow(const platCRASH_CONTEXT &info) {
  if (!platCrashIsAccessFault(info.signal) || !info.faultAddress || !info.hasRegisters) return false;
  uint64_t sp = 0;
  for (int32_t i = 0; i < platCRASH_REGISTER_COUNT; ++i) {
    const char *name = platCrashRegisterName(i);
    if (name[0] == 'r' && name[1] == 's' && name[2] == 'p') sp = info.registers[i];
    if (name[0] == 's' && name[1] == 'p' && name[2] == 0) sp = info.registers[i];
  }
  const uint64_t margin = 64 * 1024;
  return sp && info.faultAddress + margin >= sp && info.faultAddress <= sp + margin;
}

struct OVERFLOW_JOB {
  apERROR_PROCESSOR *processor;
  platCRASH_CONTEXT *info;
};

void *RunOverflowJob(void *arg) {
  OVERFLOW_JOB *job = static_cast<OVERFLOW_JOB *>(arg);
  platThreadSetName("");
  job->processor->Process(job->info);
  return nullptr;
}

void OnPlatformCrash(platCRASH_CONTEXT *info) { apProcessException(info); }

// The crash entries of the other modules that have their own crash path,
// found before any crash (apGpfRefreshModules). A refresh publishes a new
// table and keeps the old one: a crash on another thread may be reading it.
struct FOREIGN_ENTRY {
  uint64_t moduleBase;
  void *entry;
};
struct FOREIGN_TABLE {
  int32_t count = 0;
  FOREIGN_ENTRY entries[32];
  // The table this one replaced, kept (never freed) and reachable.
  FOREIGN_TABLE *replaced = nullptr;
};
std::atomic<FOREIGN_TABLE *> s_foreign{nullptr};

// Hands the crash to the module that holds the faulting instruction when
// that module has its own crash path; false when this module keeps it.
bool ForwardToOwningModule(platCRASH_CONTEXT *info) {
  FOREIGN_TABLE *table = s_foreign.load();
  if (!table || !table->count || !info->pc) return false;
  uint64_t base = platModuleBaseOf(info->pc);
  for (int32_t i = 0; i < table->count; ++i) {
    if (table->entries[i].moduleBase != base) continue;
    reinterpret_cast<void (*)(platCRASH_CONTEXT *)>(table->entries[i].entry)(info);
    return true;
  }
  return false;
}

// Text pieces for the descriptions made inside the fault handler.
struct SAFE_TEXT {
  char *out;
  int32_t size;
  int32_t used;
  void Put(const char *text) {
    for (; text && *text && used + 1 < size; ++text) out[used++] = *text;
    out[used] = '\0';
  }
  void Hex16(uint64_t value) {
    char digits[19] = "0x";
    for (int i = 0; i < 16; ++i) digits[2 + i] = "0123456789ABCDEF"[(value >> (60 - 4 * i)) & 15];
    digits[18] = '\0';
    Put(digits);
  }
  void Decimal(int64_t value) {
    char reversed[24], text[24];
    int count = 0, at = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      reversed[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) text[at++] = '-';
    while (count) text[at++] = reversed[--count];
    text[at] = '\0';
    Put(text);
  }
};

}  // namespace

apERROR_PROCESSOR::apERROR_PROCESSOR() { record.message = "Unhandled exception happened"; }

apERROR_PROCESSOR *apGetOwnErrorProcessor() { return &OwnProcessor(); }

apERROR_PROCESSOR *apGetErrorProcessor() {
  apERROR_PROCESSOR *current = s_current.load();
  return current ? current : &OwnProcessor();
}

void apSetErrorProcessor(apERROR_PROCESSOR *processor) { s_current.store(processor); }

void apProcessExceptionDllCall(platCRASH_CONTEXT *info) { apProcessException(info); }

void apERROR_PROCESSOR::Raise(const apERROR_RECORD &raised) {
  int32_t self = platCrashThreadId();
  if (processingThread == self) {
    // An error inside the crash work: the handler of this crash hears of it,
    // and no second crash starts.
    if (handler) handler->OnNestedError(raised);
    return;
  }
  if (entry.Enter() == apCRASH_ENTRY::OTHER_THREAD) {
    // Another thread is processing a crash and ends the process.
    entry.WaitForFinish(apCRASH_OTHER_THREAD_WAIT_MS);
    apCrashLastResort("FATAL ERROR: an error was raised while another thread's crash was being reported\n");
  }
  started = true;
  record = raised;
  handler = apGetErrorHandler();
  if (handler) handler->OnRaise(record);
  StoreToAddressZero(0xFFFF);
  // Only a process without the fault handlers gets here.
  apCrashExit();
}

void apERROR_PROCESSOR::Process(platCRASH_CONTEXT *info) {
  // Every capture from here on walks the crashed thread.
  apGpfSetExceptionInfo(info);
  if (!started) {
    record = apERROR_RECORD();
    record.message = DescribeFault(*info);
    apErrorReportPrepare(record.sections);
    if (apIsDebuggerPresent()) platCrashBreak();
    handler = apGetErrorHandler();
  }
  CallEveryModule("apSetErrorProcessor", this);
  processingThread = platCrashThreadId();
  exception = info;
  s_crashInProgress.store(true);
  dsARRAY<apCRASH_CALLBACK> callbacks;
  {
    std::lock_guard<std::mutex> guard(CallbackLock());
    callbacks = CrashCallbacks();
  }
  for (apCRASH_CALLBACK callback : callbacks) callback();
  CallEveryModule("apGpfSetExceptionInfo", info);
  if (handler) handler->Process(record);
}

void apProcessException(platCRASH_CONTEXT *info) {
  if (ForwardToOwningModule(info)) return;
  apERROR_PROCESSOR *processor = apGetErrorProcessor();
  int32_t self = platCrashThreadId();
  // A fault inside this thread's crash work is left to the system.
  if (processor->processingThread == self) return;
  // FIRST, or SAME_THREAD for the fault that carries a raised error.
  if (processor->entry.Enter() == apCRASH_ENTRY::OTHER_THREAD) {
    // The first crash ends the process; should it never get there (it may
    // wait on something this thread holds), this one does.
    processor->entry.WaitForFinish(apCRASH_OTHER_THREAD_WAIT_MS);
    apCrashLastResort("FATAL ERROR: a second crash happened while the first was being reported\n");
  }
  if (!apCrashHeapUsable(kHeapWaitMs)) {
    // The full crash work builds texts on the heap and would wait for ever
    // on the allocator's lock: only the prepared work runs, outside the
    // outer scope (whose hooks are the full work's).
    processor->processingThread = self;
    processor->exception = info;
    apGpfSetExceptionInfo(info);
    s_crashInProgress.store(true);
    if (apERROR_HANDLER *handler = processor->started ? processor->handler : apGetErrorHandler())
      handler->ProcessWithoutHeap(info);
    processor->entry.Finish();
    platCrashExitNow(255);
  }
  apOuterScopeEnterNoValue();
  if (IsStackOverflow(*info)) {
    OVERFLOW_JOB job{processor, info};
    uint64_t thread = 0;
    if (platThreadStart(&thread, RunOverflowJob, &job, 0, nullptr)) platThreadJoin(thread);
  } else {
    processor->Process(info);
  }
  processor->entry.Finish();
  apCrashExit();
}

void apGpfHandleCrash() {
  platCRASH_CONTEXT *info = apGpfGetExceptionInfo();
  if (!info) return;
  if (apCRASH_GATE *gate = s_gate.load()) gate->HandleCrash(info);
  if (!apIsDebuggerPresent()) apCrashExit();
}

bool apCrashHeapUsable(int32_t waitMs) {
  // A crash inside the allocator leaves the heap half-updated, and the lock
  // would let this thread straight back in.
  if (apGetThreadData()->memLockDepth > 0) return false;
  osCRITICAL_SECTION *lock = apMemLock();
  for (int32_t waited = 0;; waited += 10) {
    if (osTryEnterCriticalSection(lock)) {
      osLeaveCriticalSection(lock);
      return true;
    }
    if (waited >= waitMs) return false;
    platCrashSleepMs(10);
  }
}

void apGpfRefreshModules() {
  FOREIGN_TABLE *table = new FOREIGN_TABLE();
  struct COLLECT {
    FOREIGN_TABLE *table;
    uint64_t ownBase;
  } collect{table, platModuleBaseOf(reinterpret_cast<uint64_t>(&apProcessException))};
  platForEachModuleSymbol(
      "apProcessExceptionDllCall",
      [](void *context, void *symbol) {
        COLLECT *c = static_cast<COLLECT *>(context);
        uint64_t base = platModuleBaseOf(reinterpret_cast<uint64_t>(symbol));
        if (!base || base == c->ownBase || c->table->count >= 32) return;
        c->table->entries[c->table->count++] = FOREIGN_ENTRY{base, symbol};
      },
      &collect);
  // The table replaced stays allocated: a crash on another thread may be
  // reading it. Refreshes are rare (a module loaded or unloaded, a start-up
  // after a shutdown).
  table->replaced = s_foreign.exchange(table);
}

int32_t apDescribeFaultSignalSafe(const platCRASH_CONTEXT &info, char *out, int32_t size) {
  if (!out || size <= 0) return 0;
  SAFE_TEXT text{out, size, 0};
  text.Put("Unhandled exception happened");
  if (info.signal) {
    text.Put("\r\n");
    text.Put(platCrashSignalName(info.signal));
    text.Put(" (code ");
    text.Decimal(info.code);
    text.Put(") at address ");
    text.Hex16(info.faultAddress);
    text.Put(", instruction ");
    text.Hex16(info.pc);
  }
  if (info.reason[0]) {
    text.Put("\r\n");
    text.Put(info.reason);
  }
  return text.used;
}

apCRASH_ENTRY::RESULT apCRASH_ENTRY::Enter() {
  int32_t self = platCrashThreadId();
  int32_t expected = 0;
  if (owner_.compare_exchange_strong(expected, self)) {
    state_.store(1);
    return FIRST;
  }
  return expected == self ? SAME_THREAD : OTHER_THREAD;
}

bool apCRASH_ENTRY::WaitForFinish(int32_t milliseconds) const {
  for (int32_t waited = 0; !IsFinished(); waited += 10) {
    if (waited >= milliseconds) return false;
    platCrashSleepMs(10);
  }
  return true;
}

void apCrashLastResort(const char *text) {
  platCrashWriteError(text);
  platCrashExitNow(255);
}

void apONE_SHOT_CRASH_GATE::HandleCrash(platCRASH_CONTEXT *info) {
  static const char kMessage[] = "FATAL ERROR: ERROR occurred while sending dump. Request developers help\n";
  switch (entry_.Enter()) {
    case apCRASH_ENTRY::FIRST:
      HandleFirstCrash(info);
      entry_.Finish();
      return;
    case apCRASH_ENTRY::SAME_THREAD:
      apCrashLastResort(kMessage);
    case apCRASH_ENTRY::OTHER_THREAD:
      entry_.WaitForFinish(apCRASH_OTHER_THREAD_WAIT_MS);
      apCrashLastResort(kMessage);
  }
}

void apSetErrorHandler(apERROR_HANDLER *handler) { s_handler.store(handler); }
apERROR_HANDLER *apGetErrorHandler() { return s_handler.load(); }
void apSetCrashGate(apCRASH_GATE *gate) { s_gate.store(gate); }
apCRASH_GATE *apGetCrashGate() { return s_gate.load(); }

void apAddCrashCallback(apCRASH_CALLBACK callback) {
  std::lock_guard<std::mutex> guard(CallbackLock());
  CrashCallbacks().Add(callback);
}

int32_t apAddErrorCallback(apERROR_CALLBACK callback, void *context) {
  std::lock_guard<std::mutex> guard(CallbackLock());
  ErrorCallbacks().Add(ERROR_CALLBACK{callback, context});
  return ErrorCallbacks().Length();
}

void apCallErrorCallbacks(const apERROR_RECORD &record) {
  dsARRAY<ERROR_CALLBACK> callbacks;
  {
    std::lock_guard<std::mutex> guard(CallbackLock());
    callbacks = ErrorCallbacks();
  }
  for (const ERROR_CALLBACK &entry : callbacks) entry.callback(entry.context, record);
}

bool apIsCrashInProgress() { return s_crashInProgress.load(); }

bool apGpfInstall() {
  OwnProcessor();
  apMemLock();
  apGpfRefreshModules();
  return platCrashInstall(OnPlatformCrash);
}

void apCrashExit() {
  apRunLogFlushHook();
  std::fflush(stdout);
  std::fflush(stderr);
  platCrashExitNow(255);
}

void apFindModuleExports(const char *name, dsARRAY<void *> &out) {
  platForEachModuleSymbol(
      name, [](void *context, void *symbol) { static_cast<dsARRAY<void *> *>(context)->Add(symbol); }, &out);
}
