// The operating-system layer under the application platform: the few POSIX
// services the engine core builds on (clocks, threads, locks, virtual memory).
// Engine code reaches the OS through the "os"/"ap" functions of the application
// platform, which sit on these; nothing above the application platform calls
// them directly.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------

// CLOCK_MONOTONIC in nanoseconds: never jumps, unrelated to the wall clock.
uint64_t platMonotonicNs();
// Wall clock, UTC, in milliseconds since 1970-01-01.
uint64_t platUtcTimeMs();
// The same in nanoseconds.
uint64_t platUtcTimeNs();
void platSleepMs(uint32_t ms);
// Gives the rest of this thread's time slice to another thread.
void platYield();
// Milliseconds since boot, counting time spent suspended.
uint64_t platBootTimeMs();
// Wall clock in whole seconds since 1970 (the C library's time()).
int64_t platWallClockSeconds();

// A moment in calendar terms.
struct platCALENDAR {
  int32_t year;    // e.g. 2024
  int32_t month;   // 1..12
  int32_t day;     // 1..31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int64_t utcOffsetSeconds;  // local time minus UTC (0 for UTC)
};
// seconds since 1970 in the local time zone / in UTC; false (and a zeroed
// calendar) when the system cannot convert it.
bool platLocalCalendar(int64_t seconds, platCALENDAR *out);
bool platUtcCalendar(int64_t seconds, platCALENDAR *out);
// The seconds since 1970 of a local calendar time, fields outside their
// ranges carried over as the C library does. The daylight-saving flag is the
// one in force at 1970-01-01 local time (so summer dates read as winter time)
// when epochDst is set, else the system decides. False when the time cannot
// be represented.
bool platLocalCalendarToSeconds(const platCALENDAR &calendar, bool epochDst, int64_t *out);
// Reads the time zone settings again (TZ and the system's zone file).
void platLoadTimeZone();

// ---------------------------------------------------------------------------
// Randomness
// ---------------------------------------------------------------------------

// Fills buffer from the system's random source; false unless all bytes came.
bool platRandomBytes(void *buffer, size_t bytes);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

typedef void *(*platTHREAD_ENTRY)(void *arg);

// Starts a joinable thread. stackSize 0 takes the system default; small sizes
// are raised to a floor, since glibc keeps the thread descriptor and static TLS
// on the thread's own stack. name (when not null) is cut to the 15
// characters Linux keeps.
// Returns false when the thread could not be started.
bool platThreadStart(uint64_t *outHandle, platTHREAD_ENTRY entry, void *arg,
                     size_t stackSize, const char *name);
// Waits for the thread and returns its result.
void *platThreadJoin(uint64_t handle);
void platThreadDetach(uint64_t handle);
void platThreadSetName(const char *name);
// Kernel thread id of the calling thread.
uint32_t platCurrentThreadId();
// The calling thread's handle, as platThreadStart gives them.
uint64_t platThreadSelf();
// Names any thread of the process by its kernel id (cut to 15 characters).
void platThreadSetNameById(uint32_t threadId, const char *name);
// Stack size of a running thread by handle; 0 when it cannot be read.
uint64_t platThreadStackSize(uint64_t handle);
// Scheduling niceness (-20 .. 19) of a thread by kernel id.
bool platThreadSetNiceness(uint32_t threadId, int32_t nice);
// True once no thread of this process has the kernel id.
bool platThreadIsGone(uint32_t threadId);
// Affinity of a thread or process by kernel id (0: the caller), as a mask of
// the first 64 processors.
bool platAffinityGet(int32_t id, uint64_t *outMask);
bool platAffinitySet(int32_t id, uint64_t mask);
// Logical processors available to this process.
int platProcessorCount();
// Logical processors online in the machine.
int32_t platProcessorsOnline();

// ---------------------------------------------------------------------------
// Thread-local storage
// ---------------------------------------------------------------------------

// System thread-local keys: one value per thread, null until set.
bool platTlsKeyCreate(uint32_t *outKey);
bool platTlsKeyDelete(uint32_t key);
void *platTlsKeyGet(uint32_t key);
bool platTlsKeySet(uint32_t key, void *value);

// Smallest stack a thread is started with, whatever the caller asks.
constexpr size_t platMIN_THREAD_STACK = 64 * 1024;

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

// Recursive mutex: a thread that holds it may enter again.
class platMUTEX {
public:
  platMUTEX();
  ~platMUTEX();
  platMUTEX(const platMUTEX &) = delete;
  platMUTEX &operator=(const platMUTEX &) = delete;

  void Lock();
  bool TryLock();
  void Unlock();

private:
  friend class platCONDITION;
  alignas(8) unsigned char storage_[48];
};

// Condition variable over a platMUTEX, timed on the monotonic clock.
class platCONDITION {
public:
  platCONDITION();
  ~platCONDITION();
  platCONDITION(const platCONDITION &) = delete;
  platCONDITION &operator=(const platCONDITION &) = delete;

  // Waits at most timeoutMs (negative: forever). Returns false on time-out.
  bool Wait(platMUTEX &mutex, int64_t timeoutMs);
  void Signal();
  void Broadcast();

private:
  alignas(8) unsigned char storage_[48];
};

// ---------------------------------------------------------------------------
// Virtual memory
// ---------------------------------------------------------------------------

size_t platPageSize();
// Reserves address space with no access; null on failure.
void *platVirtualReserve(size_t size);
// Makes a reserved range readable and writable; false on failure.
bool platVirtualCommit(void *addr, size_t size);
// Returns a committed range's pages to the system, keeping the reservation.
bool platVirtualDecommit(void *addr, size_t size);
bool platVirtualRelease(void *addr, size_t size);
// Reserves and commits a readable, writable region at an address the system
// chooses (preferring hint when that range is free), zero-filled; null on
// failure. Released whole or in part with
// platVirtualRelease.
void *platVirtualAllocCommitted(size_t size, void *hint = nullptr);
// Unit in which the heap spaces ask the system for regions: 64 KiB, a
// multiple of the page size, so that heaps grow in few large steps.
size_t platAllocationGranularity();

// ---------------------------------------------------------------------------
// Errors and standard streams
// ---------------------------------------------------------------------------

// The system's message for an error code, in buffer or a static text.
const char *platErrorText(int32_t error, char *buffer, size_t bufferSize);
// One unbuffered write to standard error / output; safe in a signal handler.
void platWriteStandardError(const char *text, size_t length);
// The console title. A terminal's title cannot be read back, so the process
// keeps the last title it set ("" before the first); setting it also sends
// the title to a terminal on standard output.
void platConsoleSetTitle(const char *title);
// Copies the title into buffer, cut to fit and zero-terminated.
void platConsoleGetTitle(char *buffer, size_t bufferSize);
void platWriteStandardOutput(const char *text, size_t length);
bool platStandardOutputIsTerminal();
