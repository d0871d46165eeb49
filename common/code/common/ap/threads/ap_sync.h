// Locks and waits of the OS layer: recursive critical sections, manual- and
// auto-reset events, groups of events waited on by mask, the condition
// variable record and the process-wide global lock. Handles (events and
// threads) share one opaque type so that one wait and one close serve both.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

// An event or a thread; null is "no handle".
typedef struct osHANDLE_OBJECT *osHANDLE;

// Closes an event or a thread handle (the thread itself keeps running).
// Returns false for a null handle.
bool osCloseHandle(osHANDLE handle);

// ---------------------------------------------------------------------------
// Critical sections
// ---------------------------------------------------------------------------

// Recursive: the thread that holds it may enter again. Plain storage so that
// it can sit in records that are zero-filled or live in static storage;
// osInitCriticalSection makes it usable.
struct osCRITICAL_SECTION {
  alignas(8) unsigned char storage[48];
};

void osInitCriticalSection(osCRITICAL_SECTION *cs);
void osEnterCriticalSection(osCRITICAL_SECTION *cs);
bool osTryEnterCriticalSection(osCRITICAL_SECTION *cs);
void osLeaveCriticalSection(osCRITICAL_SECTION *cs);
void osDeleteCriticalSection(osCRITICAL_SECTION *cs);

// Holds a critical section for the lifetime of a scope, or until Release
// leaves it early (clean-up paths that must not hold it while they wait).
class osCRITICAL_SECTION_LOCK {
public:
  explicit osCRITICAL_SECTION_LOCK(osCRITICAL_SECTION *cs) : cs_(cs) { osEnterCriticalSection(cs_); }
  ~osCRITICAL_SECTION_LOCK() { Release(); }
  osCRITICAL_SECTION_LOCK(const osCRITICAL_SECTION_LOCK &) = delete;
  osCRITICAL_SECTION_LOCK &operator=(const osCRITICAL_SECTION_LOCK &) = delete;

  // Leaves the section when one is held; holds none afterwards.
  void Release() {
    if (cs_) osLeaveCriticalSection(cs_);
    cs_ = nullptr;
  }
  bool IsHeld() const { return cs_ != nullptr; }

private:
  osCRITICAL_SECTION *cs_;
};

// The out-of-line release that clean-up paths call on their scoped lock.
void apCsLockRelease(osCRITICAL_SECTION_LOCK *lock);

// Enters (true) or leaves (false) one process-wide critical section, created
// on first use.
void apGlobalLock(bool enter);

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

// Results of osWaitForSingleObject, the system's own codes.
constexpr uint32_t osWAIT_OBJECT_0 = 0;
constexpr uint32_t osWAIT_TIMEOUT = 258;
constexpr uint32_t osWAIT_FAILED = 0xFFFFFFFFu;

// Waits forever when given as a time-out.
constexpr int32_t osINFINITE = -1;

// Manual-reset (stays signalled until reset) and auto-reset (one waiter takes
// the signal) events; null on failure.
osHANDLE osCreateEvent(bool initialState);
osHANDLE osCreateAutoEvent(bool initialState);
bool osSetEvent(osHANDLE event);
bool osResetEvent(osHANDLE event);

// Waits for an event, or for a thread to end. Returns 0 when signalled, -2 on
// time-out and -1 on any other outcome (a null or closed handle).
int32_t osWaitForObject(osHANDLE handle, int32_t timeoutMs);
// The same wait with the system's codes: osWAIT_OBJECT_0, osWAIT_TIMEOUT or
// osWAIT_FAILED.
uint32_t osWaitForSingleObject(osHANDLE handle, int32_t timeoutMs);

// ---------------------------------------------------------------------------
// Event groups
// ---------------------------------------------------------------------------

// A count followed by that many event handles; bit i of every mask selects
// event i. At most 64 events.
struct osEVENT_GROUP {
  int32_t count;
  osHANDLE events[1];  // really `count` entries
};

// Event i is manual-reset when bit i of manualMask is set and starts signalled
// when bit i of initialMask is set. Null when count is outside 1..64 or memory
// cannot be had.
osEVENT_GROUP *osCreateEventGroup(int32_t count, uint64_t manualMask, uint64_t initialMask);
void osEventGroupSet(osEVENT_GROUP *group, uint64_t mask);
void osEventGroupReset(osEVENT_GROUP *group, uint64_t mask);
// The single bit (1 << i) of the signalled event (the lowest one when several
// are), -2 on time-out, -1 on failure (null group, nothing selected).
int64_t osEventGroupWaitAny(osEVENT_GROUP *group, uint64_t mask, int32_t timeoutMs);
// The mask once every selected event is signalled, -2 on time-out.
int64_t osEventGroupWaitAll(osEVENT_GROUP *group, uint64_t mask, int32_t timeoutMs);
void osDestroyEventGroup(osEVENT_GROUP *group);

// ---------------------------------------------------------------------------
// Condition variable
// ---------------------------------------------------------------------------

// A critical section with its condition variable, always used together.
// Sleep must be called with the section held.
class osCOND_VAR {
public:
  explicit osCOND_VAR(const char *name = nullptr);
  ~osCOND_VAR();
  osCOND_VAR(const osCOND_VAR &) = delete;
  osCOND_VAR &operator=(const osCOND_VAR &) = delete;

  void Enter();
  void Leave();
  // Deletes the critical section early; the destructor does it otherwise.
  void Destroy();

  void Wake();
  void WakeAll();
  // Leaves the section while waiting and holds it again on return; false on
  // time-out (timeoutMs -1 waits forever).
  bool Sleep(int32_t timeoutMs);

private:
  alignas(8) unsigned char mutex_[48];
  alignas(8) unsigned char cond_[48];
  bool live_;
};

// ---------------------------------------------------------------------------
// Self test
// ---------------------------------------------------------------------------

// Stress of the atomics, thread start and once-initialisation: 100 passes of
// 10 producer and 10 consumer threads over a bounded lock-free ring of 1,024
// cells, then two lazily built strings. Returns true when every pass accounts
// for every value it produced and both strings hold their texts.
bool apSyncSelfTest();
