// The error processor, the current handler and gate, the GPF step and the
// routing of fault signals into them.
#include "common/ap/errors/ap_gpf_pc.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/startup/ap_outer_scope.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/os/plat_os.h"

#include <atomic>
#include <cstdio>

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
  struct CALL {
    void *argument;
  } call{argument};
  platForEachModuleSymbol(
      name,
      [](void *context, void *symbol) {
        reinterpret_cast<void (*)(void *)>(symbol)(static_cast<CALL *>(context)->argument);
      },
      &call);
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

// True when this module holds the address; otherwise hands the crash to the
// module that holds it when that module has its own crash path.
bool ForwardToOwningModule(platCRASH_CONTEXT *info) {
  void *entry = platForeignModuleEntry(info->pc, reinterpret_cast<const void *>(&apProcessException),
                                       "apProcessExceptionDllCall");
  if (!entry) return false;
  reinterpret_cast<void (*)(platCRASH_CONTEXT *)>(entry)(info);
  return true;
}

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
  lock.lock();
  int32_t self = platCrashThreadId();
  if (processingThread == self) {
    // An error inside the crash work: the handler of this crash hears of it,
    // and no second crash starts.
    if (handler) handler->OnNestedError(raised);
    lock.unlock();
    return;
  }
  // processingThread is 0 here: a thread processing a crash holds the lock
  // until the process ends, so no other thread gets this far meanwhile.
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
  apOuterScopeEnterNoValue();
  if (!ForwardToOwningModule(info)) {
    apERROR_PROCESSOR *processor = apGetErrorProcessor();
    int32_t self = platCrashThreadId();
    if (processor->processingThread != self) {
      // Another thread processing a crash holds this lock until the end.
      processor->lock.lock();
      if (IsStackOverflow(*info)) {
        OVERFLOW_JOB job{processor, info};
        uint64_t thread = 0;
        if (platThreadStart(&thread, RunOverflowJob, &job, 0, nullptr)) platThreadJoin(thread);
      } else {
        processor->Process(info);
      }
      apCrashExit();
    }
  }
  apOuterScopeLeave();
}

void apGpfHandleCrash() {
  platCRASH_CONTEXT *info = apGpfGetExceptionInfo();
  if (!info) return;
  if (apCRASH_GATE *gate = s_gate.load()) gate->HandleCrash(info);
  if (!apIsDebuggerPresent()) apCrashExit();
}

void apONE_SHOT_CRASH_GATE::HandleCrash(platCRASH_CONTEXT *info) {
  lock_.lock();
  if (fired_) {
    std::fprintf(stderr, "FATAL ERROR: ERROR occurred while sending dump. Request developers help\n");
    apUserMessage("ERROR occurred while sending dump. Request developers help");
    apCrashExit();
  }
  fired_ = true;
  HandleFirstCrash(info);
  lock_.unlock();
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
  return platCrashInstall(OnPlatformCrash);
}

void apCrashExit() {
  apRunLogFlushHook();
  std::fflush(stdout);
  std::fflush(stderr);
  platCrashExitNow(255);
}
