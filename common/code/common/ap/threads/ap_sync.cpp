// Critical sections, events, event groups, the condition variable record and
// the global lock, over the recursive mutex and monotonic condition variable
// of the platform layer.
#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_handle_internal.h"
#include "common/ap/threads/ap_sync.h"

#include <cstdlib>
#include <new>

static_assert(sizeof(platMUTEX) <= sizeof(osCRITICAL_SECTION::storage), "critical section storage too small");
static_assert(alignof(platMUTEX) <= 8, "critical section storage under-aligned");

void osYield() { platYield(); }

// ---------------------------------------------------------------------------
// Critical sections
// ---------------------------------------------------------------------------

static platMUTEX *Mutex(osCRITICAL_SECTION *cs) { return reinterpret_cast<platMUTEX *>(cs->storage); }

void osInitCriticalSection(osCRITICAL_SECTION *cs) { new (cs->storage) platMUTEX(); }
void osEnterCriticalSection(osCRITICAL_SECTION *cs) { Mutex(cs)->Lock(); }
bool osTryEnterCriticalSection(osCRITICAL_SECTION *cs) { return Mutex(cs)->TryLock(); }
void osLeaveCriticalSection(osCRITICAL_SECTION *cs) { Mutex(cs)->Unlock(); }
void osDeleteCriticalSection(osCRITICAL_SECTION *cs) { Mutex(cs)->~platMUTEX(); }

void apCsLockRelease(osCRITICAL_SECTION_LOCK *lock) { lock->Release(); }

void apGlobalLock(bool enter) {
  // Built by the language's thread-safe static initialisation and never
  // destroyed, so that code running during exit may still take it.
  static platMUTEX *const lock = new (std::malloc(sizeof(platMUTEX))) platMUTEX();
  if (enter)
    lock->Lock();
  else
    lock->Unlock();
}

// ---------------------------------------------------------------------------
// Waiting with a deadline
// ---------------------------------------------------------------------------

// Waits on the hub (held by the caller) until ready() holds. Returns false on
// time-out. timeoutMs < 0 waits forever.
template <typename READY>
static bool WaitOnHub(osSYNC_HUB *hub, int32_t timeoutMs, READY ready) {
  if (timeoutMs < 0) {
    while (!ready()) hub->cond.Wait(hub->mutex, -1);
    return true;
  }
  const uint64_t deadline = platMonotonicNs() + static_cast<uint64_t>(timeoutMs) * 1000000ull;
  while (!ready()) {
    uint64_t now = platMonotonicNs();
    if (now >= deadline) return false;
    // Round up so that a wait never ends a hair early and spins once more.
    int64_t remainingMs = static_cast<int64_t>((deadline - now + 999999ull) / 1000000ull);
    hub->cond.Wait(hub->mutex, remainingMs);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

osHANDLE osCreateEventOnHub(osSYNC_HUB *hub, bool manualReset, bool initialState) {
  osHANDLE event = new (std::nothrow) osHANDLE_OBJECT();
  if (!event) return nullptr;
  event->kind = osHANDLE_EVENT;
  event->hub = hub;
  event->manualReset = manualReset;
  event->signalled = initialState;
  return event;
}

static osHANDLE CreateLoneEvent(bool manualReset, bool initialState) {
  osSYNC_HUB *hub = new (std::nothrow) osSYNC_HUB();
  if (!hub) return nullptr;
  osHANDLE event = osCreateEventOnHub(hub, manualReset, initialState);
  if (!event) {
    delete hub;
    return nullptr;
  }
  event->ownsHub = true;
  return event;
}

osHANDLE osCreateEvent(bool initialState) { return CreateLoneEvent(true, initialState); }
osHANDLE osCreateAutoEvent(bool initialState) { return CreateLoneEvent(false, initialState); }

bool osSetEvent(osHANDLE event) {
  if (!event || event->kind != osHANDLE_EVENT) return false;
  event->hub->mutex.Lock();
  event->signalled = true;
  // Every waiter rechecks its own condition, so waking all is always right;
  // group waits share the hub and may watch other events.
  event->hub->cond.Broadcast();
  event->hub->mutex.Unlock();
  return true;
}

bool osResetEvent(osHANDLE event) {
  if (!event || event->kind != osHANDLE_EVENT) return false;
  event->hub->mutex.Lock();
  event->signalled = false;
  event->hub->mutex.Unlock();
  return true;
}

void osReleaseHandleObject(osHANDLE handle) {
  if (apAtomicDecrement(&handle->refs) > 0) return;
  if (handle->ownsHub) delete handle->hub;
  if (handle->done) osReleaseHandleObject(handle->done);
  delete handle;
}

bool osCloseHandle(osHANDLE handle) {
  if (!handle) return false;
  osReleaseHandleObject(handle);
  return true;
}

int32_t osWaitForObject(osHANDLE handle, int32_t timeoutMs) {
  if (!handle) return -1;
  osHANDLE event = handle->kind == osHANDLE_THREAD ? handle->done : handle;
  if (!event || event->kind != osHANDLE_EVENT) return -1;
  osSYNC_HUB *hub = event->hub;
  hub->mutex.Lock();
  bool got = WaitOnHub(hub, timeoutMs, [event] { return event->signalled; });
  if (got && !event->manualReset) event->signalled = false;
  hub->mutex.Unlock();
  return got ? 0 : -2;
}

uint32_t osWaitForSingleObject(osHANDLE handle, int32_t timeoutMs) {
  switch (osWaitForObject(handle, timeoutMs)) {
    case 0: return osWAIT_OBJECT_0;
    case -2: return osWAIT_TIMEOUT;
    default: return osWAIT_FAILED;
  }
}

// ---------------------------------------------------------------------------
// Event groups
// ---------------------------------------------------------------------------

// The hub lives after the handles in the same C run-time block.
static size_t GroupHandlesBytes(int32_t count) {
  size_t bytes = offsetof(osEVENT_GROUP, events) + sizeof(osHANDLE) * static_cast<size_t>(count);
  return (bytes + alignof(osSYNC_HUB) - 1) / alignof(osSYNC_HUB) * alignof(osSYNC_HUB);
}
static osSYNC_HUB *GroupHub(osEVENT_GROUP *group) {
  return reinterpret_cast<osSYNC_HUB *>(reinterpret_cast<char *>(group) + GroupHandlesBytes(group->count));
}

osEVENT_GROUP *osCreateEventGroup(int32_t count, uint64_t manualMask, uint64_t initialMask) {
  if (count < 1 || count > 64) return nullptr;
  void *block = std::calloc(1, GroupHandlesBytes(count) + sizeof(osSYNC_HUB));
  if (!block) return nullptr;
  auto *group = static_cast<osEVENT_GROUP *>(block);
  group->count = count;
  osSYNC_HUB *hub = new (GroupHub(group)) osSYNC_HUB();
  for (int32_t i = 0; i < count; ++i) {
    group->events[i] = osCreateEventOnHub(hub, (manualMask >> i) & 1, (initialMask >> i) & 1);
    if (!group->events[i]) {
      osDestroyEventGroup(group);
      return nullptr;
    }
  }
  return group;
}

static void GroupSetSignalled(osEVENT_GROUP *group, uint64_t mask, bool value) {
  if (!group) return;
  osSYNC_HUB *hub = GroupHub(group);
  hub->mutex.Lock();
  for (int32_t i = 0; i < group->count; ++i)
    if ((mask >> i) & 1) group->events[i]->signalled = value;
  if (value) hub->cond.Broadcast();
  hub->mutex.Unlock();
}

void osEventGroupSet(osEVENT_GROUP *group, uint64_t mask) { GroupSetSignalled(group, mask, true); }
void osEventGroupReset(osEVENT_GROUP *group, uint64_t mask) { GroupSetSignalled(group, mask, false); }

// Bits of mask that name events of the group.
static uint64_t Selected(const osEVENT_GROUP *group, uint64_t mask) {
  return group->count >= 64 ? mask : mask & ((uint64_t{1} << group->count) - 1);
}

int64_t osEventGroupWaitAny(osEVENT_GROUP *group, uint64_t mask, int32_t timeoutMs) {
  if (!group) return -1;
  const uint64_t selected = Selected(group, mask);
  if (selected == 0) return -1;
  osSYNC_HUB *hub = GroupHub(group);
  int32_t hit = -1;
  hub->mutex.Lock();
  bool got = WaitOnHub(hub, timeoutMs, [&] {
    for (int32_t i = 0; i < group->count; ++i)
      if (((selected >> i) & 1) && group->events[i]->signalled) {
        hit = i;
        return true;
      }
    return false;
  });
  if (got && !group->events[hit]->manualReset) group->events[hit]->signalled = false;
  hub->mutex.Unlock();
  return got ? static_cast<int64_t>(uint64_t{1} << hit) : -2;
}

int64_t osEventGroupWaitAll(osEVENT_GROUP *group, uint64_t mask, int32_t timeoutMs) {
  if (!group) return static_cast<int64_t>(mask);
  const uint64_t selected = Selected(group, mask);
  osSYNC_HUB *hub = GroupHub(group);
  hub->mutex.Lock();
  bool got = WaitOnHub(hub, timeoutMs, [&] {
    for (int32_t i = 0; i < group->count; ++i)
      if (((selected >> i) & 1) && !group->events[i]->signalled) return false;
    return true;
  });
  if (got)
    for (int32_t i = 0; i < group->count; ++i)
      if (((selected >> i) & 1) && !group->events[i]->manualReset) group->events[i]->signalled = false;
  hub->mutex.Unlock();
  return got ? static_cast<int64_t>(mask) : -2;
}

void osDestroyEventGroup(osEVENT_GROUP *group) {
  if (!group) return;
  for (int32_t i = 0; i < group->count; ++i)
    if (group->events[i]) osReleaseHandleObject(group->events[i]);
  GroupHub(group)->~osSYNC_HUB();
  std::free(group);
}

// ---------------------------------------------------------------------------
// Condition variable
// ---------------------------------------------------------------------------

osCOND_VAR::osCOND_VAR(const char *) : live_(true) {
  static_assert(sizeof(platMUTEX) <= sizeof(mutex_) && sizeof(platCONDITION) <= sizeof(cond_));
  new (mutex_) platMUTEX();
  new (cond_) platCONDITION();
}

osCOND_VAR::~osCOND_VAR() {
  Destroy();
  reinterpret_cast<platCONDITION *>(cond_)->~platCONDITION();
}

void osCOND_VAR::Enter() { reinterpret_cast<platMUTEX *>(mutex_)->Lock(); }
void osCOND_VAR::Leave() { reinterpret_cast<platMUTEX *>(mutex_)->Unlock(); }

void osCOND_VAR::Destroy() {
  if (!live_) return;
  live_ = false;
  reinterpret_cast<platMUTEX *>(mutex_)->~platMUTEX();
}

void osCOND_VAR::Wake() { reinterpret_cast<platCONDITION *>(cond_)->Signal(); }
void osCOND_VAR::WakeAll() { reinterpret_cast<platCONDITION *>(cond_)->Broadcast(); }

bool osCOND_VAR::Sleep(int32_t timeoutMs) {
  return reinterpret_cast<platCONDITION *>(cond_)->Wait(*reinterpret_cast<platMUTEX *>(mutex_), timeoutMs);
}
