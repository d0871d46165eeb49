// Fault signals on Linux: the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT (run on an alternate stack) and the std::terminate handler, and the
// crash context they hand to the engine's crash processing.
#pragma once

#include <cstdint>

constexpr int platCRASH_MAX_FRAMES = 128;
constexpr int platCRASH_REGISTER_COUNT = 18;

/*
  platCRASH_CONTEXT: everything a fault leaves behind, captured inside the
  signal handler of the faulting thread. It takes the place of the exception
  pointers of other platforms: the crash path hands it around, walks the
  frames captured here, and writes it into the dump. The frames start at the
  faulting instruction, so a walk made later (from a dialog, another thread)
  still shows the crashed stack.
*/
struct platCRASH_CONTEXT {
  int32_t signal = 0;       // 0 for a context made without a signal
  int32_t code = 0;         // si_code
  int32_t threadId = 0;     // kernel thread id of the faulting thread
  uint64_t faultAddress = 0;  // si_addr: the address that could not be used
  uint64_t pc = 0;            // the faulting instruction
  bool hasRegisters = false;
  uint64_t registers[platCRASH_REGISTER_COUNT] = {};  // in platCrashRegisterName order
  int32_t frameCount = 0;
  uint64_t frames[platCRASH_MAX_FRAMES] = {};  // innermost first
  char reason[256] = {};  // what std::terminate saw (uncaught exception), else empty
};

// The engine's processing of a crash; runs on the faulting thread (on the
// alternate stack when one is set up). It normally ends the process; when it
// returns, the signal's default action follows.
typedef void (*platCRASH_PROCESS_FN)(platCRASH_CONTEXT *context);

// Installs the five signal handlers and the terminate handler and sets up an
// alternate stack for the calling thread. It also walks the stack once, so
// that the unwinder has set up (and allocated) its tables before any crash:
// the walk inside the handler then allocates nothing. SIGINT is left alone: an interrupt
// is the user ending the program, not a crash. Installing again only
// replaces the processing function.
bool platCrashInstall(platCRASH_PROCESS_FN process);
// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. Threads without one report every
// other fault on their own stack.
bool platCrashPrepareThread();
// Gives back the alternate stack platCrashPrepareThread mapped for this
// thread, restoring the one it replaced; call it before the thread ends.
void platCrashReleaseThread();
// Restores the default actions.
void platCrashUninstall();
bool platCrashIsInstalled();

// Fills a context for the calling thread without a signal (pc = the caller's
// return address, frames from the caller outwards).
void platCrashCaptureHere(platCRASH_CONTEXT *context);

// Stops in an attached debugger (SIGTRAP); without one the default action of
// that signal follows.
void platCrashBreak();
// Ends the process at once with code: no handlers, no flushing of streams.
// Safe in a signal handler.
[[noreturn]] void platCrashExitNow(int32_t code);

// Writes text to standard error with one system call per piece: no stdio
// buffer, no lock, no allocation. The crash path's last-resort messages.
void platCrashWriteError(const char *text);
// Sleeps the calling thread; safe in a signal handler.
void platCrashSleepMs(int32_t milliseconds);

// True for the signal of an access to memory that is not mapped or not
// allowed (SIGSEGV).
bool platCrashIsAccessFault(int32_t signal);

// The calling thread's signal mask, saved around a section that must run
// with the fault signals open.
struct platCRASH_SIGNAL_MASK {
  alignas(8) unsigned char storage[128];
};
// Unblocks the five fault signals for the calling thread, saving the mask
// that was in force into previous; platCrashRestoreSignals puts it back. A
// process started in between inherits the open mask.
void platCrashUnblockFaults(platCRASH_SIGNAL_MASK *previous);
void platCrashRestoreSignals(const platCRASH_SIGNAL_MASK *previous);

const char *platCrashSignalName(int32_t signal);
const char *platCrashRegisterName(int32_t index);
// The kernel thread id of the caller.
int32_t platCrashThreadId();
