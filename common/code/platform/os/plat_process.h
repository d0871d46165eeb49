// Processes over POSIX: this process's identity and files under /proc, child
// processes started with posix_spawn, pipes, the user account, and symbols of
// loaded modules. Failures leave errno as the system set it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// This process
// ---------------------------------------------------------------------------

int32_t platProcessId();
// The running executable's full path into buffer (NUL-terminated): its
// length, or 0 or less when it cannot be read.
int64_t platExecutablePath(char *buffer, size_t bufferSize);
// The raw argument block of this process (arguments separated by NULs);
// false when it cannot be opened.
bool platReadCommandLine(std::string *out);
// True when a debugger or tracer is attached to this process.
bool platDebuggerAttached();

// ---------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------

// Starts file with argv (null-terminated), this process's environment, the
// given descriptors (-1: inherited) as standard input, output and error, and
// directory (null: the current one) as its working folder. searchPath looks
// a bare name up on PATH. Returns 0 and *outPid, or the system error.
int32_t platProcessSpawn(const char *file, bool searchPath, char *const *argv, const int stdFds[3],
                         const char *directory, int32_t *outPid);
// This process's environment as the C library keeps it ("NAME=value"
// texts, null-terminated); copy it, it changes with setenv.
const char *const *platProcessEnvironment();
// Starts file (a full path) with argv and envp (both null-terminated), the
// standard descriptors and working folder of this process. Nothing is
// allocated and no lock is taken, so the crash handler may call it with
// vectors it prepared before the crash. Returns 0 and *outPid, or the
// system error.
int32_t platProcessSpawnPrepared(const char *file, char *const *argv, char *const *envp, int32_t *outPid);
// Reaps the child when it has ended: 1 ended, 0 still running (only when
// block is false), -1 cannot be waited for. On 1, *outExitCode is its exit
// status when it exited, and *outSignal the signal that ended it (else 0).
int32_t platProcessReap(int32_t pid, bool block, int32_t *outExitCode, int32_t *outSignal);
// Ends a process at once (SIGKILL).
bool platProcessKill(int32_t pid);
// Calls visit with the id of every process the system lists; stops when
// visit answers false.
void platProcessForEach(bool (*visit)(void *context, int32_t pid), void *context);
// The file name (no folder) of a process's executable, or its short name
// when the link cannot be read; empty when the process is gone.
std::string platProcessExecutableName(int32_t pid);

// A pipe: fds[0] reads, fds[1] writes; both closed on exec.
bool platPipeCreate(int fds[2]);
// Bytes waiting in a pipe; 0 when unknown.
int32_t platPipeBytesAvailable(int fd);

// ---------------------------------------------------------------------------
// Machine and user
// ---------------------------------------------------------------------------

// The host name into buffer; false when it cannot be read.
bool platHostName(char *buffer, size_t bufferSize);
// The effective user's account name into buffer; false when unknown.
bool platUserName(char *buffer, size_t bufferSize);
// The effective user is the administrator (root).
bool platIsElevated();
// The numeric id of an account; false when there is no such account.
bool platUserIdOf(const char *accountName, uint32_t *outId);

// The kernel's names for the system (uname).
struct platSYSTEM_NAME {
  char system[65];
  char release[65];
  char version[65];
  char machine[65];
};
bool platSystemName(platSYSTEM_NAME *out);
// Physical memory in bytes, straight from the kernel (no files read).
bool platMemoryTotals(uint64_t *outTotal, uint64_t *outFree);

// True while another process holds the local (abstract socket) name. Probing
// leaves nothing behind.
bool platLocalNameTaken(const char *name);

// ---------------------------------------------------------------------------
// Loaded modules
// ---------------------------------------------------------------------------

// The real path of the module holding address; false when none does.
bool platModulePathOf(const void *address, char *buffer, size_t bufferSize);
// The address of symbol in an already loaded library (null when the library
// is not loaded or lacks it). bindNow resolves the library's lazy bindings.
void *platLoadedSymbol(const char *library, const char *symbol, bool bindNow);
// Redirects module's (null or empty: the program's) imported function, bound
// now to address, to replacement. False when no import slot held address.
bool platPatchImportSlot(const char *module, const char *function, void *address, void *replacement);
