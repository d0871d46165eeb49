// Threads of the OS layer: creation through one start trampoline, names,
// priorities, affinities and processor counts, the main thread's identity,
// the per-thread variables of the platform (apTHREAD_DATA) and the registry
// of dynamic thread-local slots (apTLS_REGISTRY).
#pragma once

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string_ref.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Per-thread platform variables
// ---------------------------------------------------------------------------

// Every thread gets these from a fixed template as it starts (static TLS):
// nothing to construct, so the allocator can use them from the first call.
struct apTHREAD_DATA {
  int32_t memLockDepth;  // allocator calls of this thread inside the allocator lock
  int32_t heapSelector;  // heap index for the next allocator call, -1 the global space
};

// Constant-initialised, so reaching it needs no per-access wrapper call.
extern constinit thread_local apTHREAD_DATA t_apThreadData;
inline apTHREAD_DATA *apGetThreadData() { return &t_apThreadData; }

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

typedef void (*osTHREAD_ROUTINE)(void *argument);

// Default stack size (the system's) for osCreateThread.
constexpr int32_t osDEFAULT_STACK = -1;

// Starts routine(argument) on a new thread at once and names it. stackSize
// -1 takes the system default; small sizes are raised to a floor, since the
// thread's descriptor and static TLS live on its stack here. Returns the
// thread's handle (wait on it to join, close it when done; the thread runs on
// either way), or null when the thread could not be started.
osHANDLE osCreateThread(osTHREAD_ROUTINE routine, void *argument, dsSTRING_REF name, int32_t stackSize);
// As osCreateThread, running a copy of the callable.
osHANDLE osCreateThreadCallable(const dsCALLABLE<void()> &callable, dsSTRING_REF name, int32_t stackSize);

// Names a thread of this process (cut to the 15 characters Linux keeps).
void osSetThreadName(uint32_t threadId, const char *name);
void osSetThreadNameRef(uint32_t threadId, dsSTRING_REF name);
// The platform keeps no names: always the empty text.
void osGetThreadName(uint32_t threadId, char *buffer, int32_t bufferSize);

// Records the calling thread as the main thread (once) and names it.
void osSetMainThread();
// -1 (as unsigned) until osSetMainThread.
uint32_t osGetMainThreadId();

// Priority levels 0 idle .. 3 normal .. 6 time critical; any other level is
// normal. Returns the previous level. Best effort: raising above normal needs
// privileges the process may not have, and the level is remembered anyway.
int32_t osSetThreadPriority(osHANDLE thread, int32_t level);
bool osSetThreadPriorityBoost(osHANDLE thread, bool enable);
// Sets the affinity to mask AND the process mask (the mask is widened with
// its sign, so -1 means every processor); returns the previous mask.
uint64_t osSetThreadAffinity(osHANDLE thread, int32_t mask);
bool osSetProcessAffinity(int32_t processId, int32_t mask);
// Low 32 bits of the process affinity mask.
int32_t osGetProcessAffinity();
// Stack size of a thread of this process started here (or the calling
// thread); 0 when it cannot be queried.
uint64_t osGetThreadStackSize(uint32_t threadId);

uint32_t osGetCurrentThreadId();
// The calling thread's handle (owned by the thread: do not close it).
osHANDLE osGetCurrentThread();
int32_t osGetCurrentProcess();
uint32_t osGetCurrentProcessId();

int32_t osGetProcessorCount();
int32_t osGetStoredProcessorCount();
void osSetStoredProcessorCount(int32_t count);
// Logical processors in the first output, processor cores in the other two.
// Returns bit 0 when there is more than one logical processor, bit 2 always.
uint8_t osGetProcessorInfo(int32_t *logical, int32_t *cores, int32_t *coresAgain);

// System thread-local storage. Index 0 is never handed out.
bool osTlsAlloc(uint32_t *outIndex);
uint32_t osTlsAlloc();
bool osTlsFree(uint32_t index);
void *osTlsGetValue(uint32_t index);
bool osTlsSetValue(uint32_t index, void *value);

// ---------------------------------------------------------------------------
// Thread-local slots
// ---------------------------------------------------------------------------

constexpr int32_t apTLS_SLOT_COUNT = 512;

typedef void (*apTLS_DESTRUCTOR)(void *value);

struct apTLS_SLOT {
  void *value;
  apTLS_DESTRUCTOR destructor;
};

// One per thread that touched a slot.
struct apTLS_THREAD_RECORD {
  apTLS_SLOT slots[apTLS_SLOT_COUNT];
  int32_t slotCount;  // 512 while the record is live, 0 once freed
  uint32_t threadId;
  uint32_t reserved;
};

struct apTLS_REGISTRY;

// The process's registry, created on first use and never destroyed.
apTLS_REGISTRY *apGetTlsRegistry();

// A slot index: the most recently freed one, else the next never handed out.
// -1 (with an error logged) once all 512 are in use.
int32_t apTlsAlloc();
int32_t apTlsAlloc(apTLS_REGISTRY *registry);
// Runs the destructor of every thread's value in the slot, clears it and
// makes the index reusable.
void apTlsFree(int32_t index);
void apTlsFree(apTLS_REGISTRY *registry, int32_t index);
// The calling thread's value (null when never set; creates its record).
void *apTlsGetValue(int32_t index);
void *apTlsGetValue(apTLS_REGISTRY *registry, int32_t index);
void apTlsSetValue(int32_t index, void *value, apTLS_DESTRUCTOR destructor);
void apTlsSetValue(apTLS_REGISTRY *registry, int32_t index, void *value, apTLS_DESTRUCTOR destructor);

// Enumeration across threads: lock, count, values by position, unlock.
void apTlsLock();
void apTlsUnlock();
int32_t apTlsGetThreadCount();
int32_t apTlsGetThreadCount(apTLS_REGISTRY *registry);
void *apTlsGetThreadValue(int32_t index, int32_t threadPosition);

apTLS_THREAD_RECORD *apTlsGetThreadRecord(bool create);
// Runs the calling thread's destructors, unregisters and frees its record.
void apTlsThreadExit();
// Reclaims the records of threads that have ended.
void apTlsCollect();
bool apTlsIsThreadGone(const apTLS_THREAD_RECORD *record);
void apTlsRunSlotDestructor(apTLS_SLOT *slot);
void apTlsDestroyRegistry(apTLS_REGISTRY *registry);
