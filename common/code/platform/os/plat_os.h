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
void platSleepMs(uint32_t ms);
// Gives the rest of this thread's time slice to another thread.
void platYield();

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
// Logical processors available to this process.
int platProcessorCount();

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
