// Child processes with redirected standard streams, anonymous pipes, the
// process list, and reserved / committed virtual memory.
#pragma once

#include "common/ap/os/ap_os_file.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

#include <cstddef>
#include <cstdint>

typedef struct osPROCESS_OBJECT *osPROCESS_HANDLE;

// Launch flags (window placement has no meaning here and is accepted as is).
enum : uint8_t {
  osPROCESS_OWN_WINDOW = 1,
  osPROCESS_NO_WINDOW = 2,
};

/*
  osPROCESS_LAUNCH: the description of a process to start. The child gets
  the program and the arguments as a vector: no shell ever sees them, so an
  argument is only ever an argument. A whole command line (use as command
  line) is split into words by the usual quoting rules (spaces separate,
  double quotes group, \" is a quote), again without a shell.
  Standard handles (pipe ends or files) are null when not redirected; the
  child sees them as its standard input, output and error.
*/
struct osPROCESS_LAUNCH {
  dsSTRING program;
  dsARRAY<dsSTRING> arguments;
  dsSTRING workingDirectory;  // empty: the caller's current directory
  uint8_t flags = 0;
  uint8_t useAsCommandLine = 0;
  osFILE_HANDLE standardInput = nullptr;
  osFILE_HANDLE standardOutput = nullptr;
  osFILE_HANDLE standardError = nullptr;
  int32_t wait = 0;
  int32_t waitTimeMs = 0;

  // The process handle, or null with *outError (when given) the system code.
  osPROCESS_HANDLE Start(int32_t *outError = nullptr);
  // Starts, waits when asked, closes; 0, or the system code of a failed
  // start (logged).
  int32_t Run();
};

// True when the process ended within the time (-1 waits forever).
bool osProcessWait(osPROCESS_HANDLE process, int32_t timeoutMs);
// When the process has ended, stores its exit code (128 + the signal for a
// process killed by a signal) and returns true; else stores 0.
bool osProcessGetExitCode(osPROCESS_HANDLE process, int32_t *outCode);
bool osProcessTerminate(osPROCESS_HANDLE process, int32_t exitCode);
bool osProcessClose(osPROCESS_HANDLE process);
int32_t osProcessGetId(osPROCESS_HANDLE process);

struct osPROCESS_ENTRY {
  dsSTRING name;  // executable name without its folder
  int32_t id;
};
// Id of the first running process whose executable name equals the name's
// last component, ignoring case; 0 when none.
int32_t osFindProcessByName(const char *name);
bool osKillProcess(int32_t processId);
void osListProcesses(dsARRAY<osPROCESS_ENTRY> &out);

// Pipe flags: 1 the parent reads the child's output, 2 or 4 the parent feeds
// the child's input. Both ends close on exec; a launch hands the child its
// end as a standard stream.
bool osCreatePipe(int32_t flags, osFILE_HANDLE *outRead, osFILE_HANDLE *outWrite);
int32_t osPipeBytesAvailable(osFILE_HANDLE readEnd);

// Virtual memory. Reserve and commit stop the process through the
// out-of-memory path when they fail; osVirtualAlloc does so only when the
// system is out of memory and returns null otherwise.
void *osVirtualAlloc(size_t bytes);
void *osVirtualReserve(size_t bytes);
void *osVirtualCommit(void *address, size_t bytes);
bool osVirtualDecommit(void *address, size_t bytes);
// Releases a whole reservation made by osVirtualAlloc or osVirtualReserve.
bool osVirtualFree(void *address);
// The C run time's heap, for memory that must not come from the engine allocator.
void *osMalloc(size_t bytes);
void osFree(void *block);
