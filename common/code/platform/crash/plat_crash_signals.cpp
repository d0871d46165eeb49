// The fault signal handlers and the terminate handler.
#include "platform/crash/plat_crash.h"

#include "platform/crash/plat_crash_stack.h"

#include <cxxabi.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <typeinfo>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The crash work (texts, JSON, file copies) runs on this stack, so it is
// generous.
constexpr size_t kAltStackSize = 1024 * 1024;

std::atomic<platCRASH_PROCESS_FN> s_process{nullptr};
std::atomic<bool> s_installed{false};
std::terminate_handler s_previousTerminate = nullptr;
struct sigaction s_previousActions[std::size(kSignals)];
// What the terminate handler saw, read by the SIGABRT that follows.
char s_terminateReason[256];
std::atomic<bool> s_terminateSet{false};

void CopyRegisters(platCRASH_CONTEXT *context, const ucontext_t *uc) {
#if defined(__x86_64__)
  static const int kOrder[platCRASH_REGISTER_COUNT] = {
      REG_RIP, REG_RSP, REG_RBP, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
      REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_EFL};
  for (int i = 0; i < platCRASH_REGISTER_COUNT; ++i)
    context->registers[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[kOrder[i]]);
  context->pc = context->registers[0];
  context->hasRegisters = true;
#elif defined(__aarch64__)
  for (int i = 0; i < platCRASH_REGISTER_COUNT - 3 && i < 31; ++i) context->registers[i] = uc->uc_mcontext.regs[i];
  context->registers[platCRASH_REGISTER_COUNT - 3] = uc->uc_mcontext.pc;
  context->registers[platCRASH_REGISTER_COUNT - 2] = uc->uc_mcontext.sp;
  context->registers[platCRASH_REGISTER_COUNT - 1] = uc->uc_mcontext.pstate;
  context->pc = uc->uc_mcontext.pc;
  context->hasRegisters = true;
#else
  (void)context;
  (void)uc;
#endif
}

// Frames from the faulting instruction outwards: the walk from inside the
// handler passes through the handler and the kernel's signal frame, which are
// dropped up to the frame of the faulting instruction.
void CaptureFaultFrames(platCRASH_CONTEXT *context) {
  uint64_t raw[platCRASH_MAX_FRAMES + 16];
  int32_t n = platCaptureStack(raw, platCRASH_MAX_FRAMES + 16, 0);
  int32_t start = -1;
  for (int32_t i = 0; i < n && start < 0; ++i)
    if (raw[i] == context->pc) start = i;
  context->frameCount = 0;
  if (start < 0) {
    // The faulting instruction is not on the walk (a jump to address zero):
    // it still comes first, then the frames beyond the handler's two.
    if (context->pc) context->frames[context->frameCount++] = context->pc;
    start = n > 2 ? 2 : n;
  }
  for (int32_t i = start; i < n && context->frameCount < platCRASH_MAX_FRAMES; ++i)
    context->frames[context->frameCount++] = raw[i];
}

void RestoreDefault(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void OnSignal(int signal, siginfo_t *info, void *ucontext) {
  int savedErrno = errno;
  platCRASH_CONTEXT context;
  context.signal = signal;
  context.code = info ? info->si_code : 0;
  context.threadId = platCrashThreadId();
  context.faultAddress = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
  if (ucontext) CopyRegisters(&context, static_cast<const ucontext_t *>(ucontext));
  CaptureFaultFrames(&context);
  if (signal == SIGABRT && s_terminateSet.load()) std::memcpy(context.reason, s_terminateReason, sizeof(context.reason));

  if (platCRASH_PROCESS_FN process = s_process.load()) process(&context);

  // Nothing ended the process: let the default action (a core, where
  // enabled) finish it. A fault re-executes and meets the default handler; a
  // raised signal has to be raised again.
  RestoreDefault(signal);
  errno = savedErrno;
  if (info && info->si_code <= 0) raise(signal);
}

void OnTerminate() {
  // Name the uncaught exception so that the report says what was thrown.
  char reason[256] = "std::terminate called";
  if (std::exception_ptr current = std::current_exception()) {
    const std::type_info *type = abi::__cxa_current_exception_type();
    int status = -1;
    char *name = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
    const char *typeName = status == 0 && name ? name : (type ? type->name() : "unknown");
    const char *what = nullptr;
    try {
      std::rethrow_exception(current);
    } catch (const std::exception &e) {
      what = e.what();
    } catch (...) {
    }
    std::snprintf(reason, sizeof(reason), "uncaught exception of type %s%s%s", typeName, what ? ": " : "",
                  what ? what : "");
    std::free(name);
  }
  std::memcpy(s_terminateReason, reason, sizeof(reason));
  s_terminateSet.store(true);
  std::abort();
}

}  // namespace

int32_t platCrashThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

// The alternate stack this thread mapped, and the one it replaced (a
// sanitizer runtime keeps its own and unmaps it at thread exit itself).
static thread_local void *t_altStack = nullptr;
static thread_local stack_t t_previousAltStack;

bool platCrashPrepareThread() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize)
    return true;
  void *memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack;
  std::memset(&stack, 0, sizeof(stack));
  stack.ss_sp = memory;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackSize);
    return false;
  }
  // The previous alternate stack (the sanitizer's, say) is left mapped: a
  // thread may still be using it, and it goes back in place at release.
  t_previousAltStack = current;
  t_altStack = memory;
  return true;
}

void platCrashReleaseThread() {
  if (!t_altStack) return;
  stack_t previous = t_previousAltStack;
  if (previous.ss_flags & SS_DISABLE) {
    std::memset(&previous, 0, sizeof(previous));
    previous.ss_flags = SS_DISABLE;
  }
  if (sigaltstack(&previous, nullptr) != 0) return;  // still in use: keep it
  munmap(t_altStack, kAltStackSize);
  t_altStack = nullptr;
}

bool platCrashInstall(platCRASH_PROCESS_FN process) {
  s_process.store(process);
  if (s_installed.exchange(true)) return true;
  // The first walk sets up the unwinder's frame tables, which allocates;
  // walking once now keeps that out of the handler.
  uint64_t frames[4];
  platCaptureStack(frames, 4, 0);
  bool ok = platCrashPrepareThread();
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // While one crash is handled, the other fault signals wait on this thread.
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (size_t i = 0; i < std::size(kSignals); ++i)
    ok = sigaction(kSignals[i], &action, &s_previousActions[i]) == 0 && ok;
  s_previousTerminate = std::set_terminate(OnTerminate);
  return ok;
}

void platCrashUninstall() {
  if (!s_installed.exchange(false)) return;
  // What was there before comes back: a second engine in the process (the
  // companion server library) must not leave the game without its handlers
  // when it shuts down.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current;
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnSignal)
      sigaction(kSignals[i], &s_previousActions[i], nullptr);
  }
  std::set_terminate(s_previousTerminate);
  s_process.store(nullptr);
}

bool platCrashIsInstalled() { return s_installed.load(); }

void platCrashCaptureHere(platCRASH_CONTEXT *context) {
  *context = platCRASH_CONTEXT();
  context->threadId = platCrashThreadId();
  context->frameCount = platCaptureStack(context->frames, platCRASH_MAX_FRAMES, 1);
  context->pc = context->frameCount ? context->frames[0] : 0;
}

void platCrashBreak() { raise(SIGTRAP); }

void platCrashWriteError(const char *text) {
  if (!text) return;
  size_t left = std::strlen(text);
  while (left) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void platCrashSleepMs(int32_t milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void platCrashExitNow(int32_t code) { _exit(code); }

bool platCrashIsAccessFault(int32_t signal) { return signal == SIGSEGV; }

static_assert(sizeof(sigset_t) <= sizeof(platCRASH_SIGNAL_MASK), "platCRASH_SIGNAL_MASK too small");

void platCrashUnblockFaults(platCRASH_SIGNAL_MASK *previous) {
  sigset_t faults;
  sigemptyset(&faults);
  for (int signal : kSignals) sigaddset(&faults, signal);
  pthread_sigmask(SIG_UNBLOCK, &faults, reinterpret_cast<sigset_t *>(previous->storage));
}

void platCrashRestoreSignals(const platCRASH_SIGNAL_MASK *previous) {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(previous->storage), nullptr);
}

const char *platCrashSignalName(int32_t signal) {
  switch (signal) {
    case 0: return "none";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
  }
}

const char *platCrashRegisterName(int32_t index) {
#if defined(__x86_64__)
  static const char *const kNames[platCRASH_REGISTER_COUNT] = {
      "rip", "rsp", "rbp", "rax", "rbx", "rcx", "rdx", "rsi", "rdi",
      "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "eflags"};
#else
  static const char *const kNames[platCRASH_REGISTER_COUNT] = {
      "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14", "pc", "sp", "pstate"};
#endif
  return index >= 0 && index < platCRASH_REGISTER_COUNT ? kNames[index] : "";
}
