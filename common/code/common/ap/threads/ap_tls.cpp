// The registry of dynamic thread-local slots: slot indices handed out once per
// module, per-thread records of 512 {value, destructor} slots, enumeration of
// one slot across threads, and reclamation of the records of ended threads.
#include "common/ap/threads/ap_atomic.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_array.h"
#include "platform/os/plat_os.h"

#include <cstdio>
#include <cstring>
#include <new>

// The one registry of the process: the thread records in registration order
// and the freed slot indices, both guarded by the critical section; each
// thread finds its own record through a system thread-local index.
struct apTLS_REGISTRY {
  osCRITICAL_SECTION lock;
  dsARRAY<apTLS_THREAD_RECORD *> threads;  // in registration order
  dsARRAY<int32_t> freeIndices;             // reused last in, first out
  uint32_t systemIndex;                     // 0 when the system had none left
  int32_t nextIndex;
};

namespace {

// A slot's value is read without the lock by its own thread, and cleared by
// apTlsFree on another thread under the lock: both go through atomics. The
// destructor beside it is only touched under the lock.
void *LoadValue(const apTLS_SLOT &slot) { return __atomic_load_n(&slot.value, __ATOMIC_ACQUIRE); }
void StoreValue(apTLS_SLOT &slot, void *value) { __atomic_store_n(&slot.value, value, __ATOMIC_RELEASE); }

apTLS_REGISTRY *volatile s_registry;
volatile int32_t s_registryState;

bool ValidIndex(int32_t index) {
  if (index >= 0 && index < apTLS_SLOT_COUNT) return true;
  char text[96];
  std::snprintf(text, sizeof(text), "Thread-local slot index %d is outside 0..%d", index, apTLS_SLOT_COUNT - 1);
  apLogText(apLOG_LEVEL_ERROR, "ap/tls", text);
  return false;
}

void RunDestructors(apTLS_THREAD_RECORD *record) {
  for (int32_t i = 0; i < apTLS_SLOT_COUNT; ++i) apTlsRunSlotDestructor(&record->slots[i]);
}

void FreeRecord(apTLS_THREAD_RECORD *record) {
  record->slotCount = 0;
  apFree(record);
}

apTLS_THREAD_RECORD *GetRecord(apTLS_REGISTRY *registry, bool create) {
  if (registry->systemIndex == 0) return nullptr;
  auto *record = static_cast<apTLS_THREAD_RECORD *>(osTlsGetValue(registry->systemIndex));
  if (record || !create) return record;
  record = static_cast<apTLS_THREAD_RECORD *>(apMalloc(sizeof(apTLS_THREAD_RECORD)));
  std::memset(record->slots, 0, sizeof(record->slots));
  record->slotCount = apTLS_SLOT_COUNT;
  record->threadId = platCurrentThreadId();
  record->reserved = 0;
  osTlsSetValue(registry->systemIndex, record);
  osEnterCriticalSection(&registry->lock);
  registry->threads.Add(record);
  osLeaveCriticalSection(&registry->lock);
  return record;
}

}  // namespace

apTLS_REGISTRY *apGetTlsRegistry() {
  if (apOnceBegin(&s_registryState)) {
    void *block = apMalloc(sizeof(apTLS_REGISTRY));
    std::memset(block, 0, sizeof(apTLS_REGISTRY));
    auto *registry = new (block) apTLS_REGISTRY();
    osInitCriticalSection(&registry->lock);
    registry->systemIndex = osTlsAlloc();
    if (registry->systemIndex == 0)
      apLogText(apLOG_LEVEL_ERROR, "ap/tls", "No system thread-local index left: thread-local slots keep no values");
    s_registry = registry;
    apOnceEnd(&s_registryState);
  }
  return s_registry;
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

int32_t apTlsAlloc(apTLS_REGISTRY *registry) {
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  if (!registry->freeIndices.IsEmpty()) {
    const int32_t index = registry->freeIndices.Back();
    registry->freeIndices.RemoveAt(registry->freeIndices.Length() - 1);
    return index;
  }
  if (registry->nextIndex >= apTLS_SLOT_COUNT) {
    // Records hold 512 slots: an index past them would write beyond a record.
    apLogText(apLOG_LEVEL_ERROR, "ap/tls", "All 512 thread-local slots are in use");
    return -1;
  }
  return registry->nextIndex++;
}
int32_t apTlsAlloc() { return apTlsAlloc(apGetTlsRegistry()); }

void apTlsFree(apTLS_REGISTRY *registry, int32_t index) {
  if (!ValidIndex(index)) return;
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  for (apTLS_THREAD_RECORD *record : registry->threads) apTlsRunSlotDestructor(&record->slots[index]);
  registry->freeIndices.Add(index);
}
void apTlsFree(int32_t index) { apTlsFree(apGetTlsRegistry(), index); }

void *apTlsGetValue(apTLS_REGISTRY *registry, int32_t index) {
  if (!ValidIndex(index)) return nullptr;
  apTLS_THREAD_RECORD *record = GetRecord(registry, true);
  return record ? LoadValue(record->slots[index]) : nullptr;
}
void *apTlsGetValue(int32_t index) { return apTlsGetValue(apGetTlsRegistry(), index); }

void apTlsSetValue(apTLS_REGISTRY *registry, int32_t index, void *value, apTLS_DESTRUCTOR destructor) {
  if (!ValidIndex(index)) return;
  apTLS_THREAD_RECORD *record = GetRecord(registry, true);
  if (!record) return;
  // Under the lock: enumerators read the pair under it, and apTlsFree must
  // never run one value's destructor on another value.
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  StoreValue(record->slots[index], value);
  record->slots[index].destructor = destructor;
}
void apTlsSetValue(int32_t index, void *value, apTLS_DESTRUCTOR destructor) {
  apTlsSetValue(apGetTlsRegistry(), index, value, destructor);
}

// ---------------------------------------------------------------------------
// Enumeration
// ---------------------------------------------------------------------------

void apTlsLock() { osEnterCriticalSection(&apGetTlsRegistry()->lock); }
void apTlsUnlock() { osLeaveCriticalSection(&apGetTlsRegistry()->lock); }

int32_t apTlsGetThreadCount(apTLS_REGISTRY *registry) {
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  return registry->threads.Length();
}
int32_t apTlsGetThreadCount() { return apTlsGetThreadCount(apGetTlsRegistry()); }

void *apTlsGetThreadValue(int32_t index, int32_t threadPosition) {
  apTLS_REGISTRY *registry = apGetTlsRegistry();
  if (!ValidIndex(index) || threadPosition < 0 || threadPosition >= registry->threads.Length()) return nullptr;
  return LoadValue(registry->threads[threadPosition]->slots[index]);
}

apTLS_THREAD_RECORD *apTlsGetThreadRecord(bool create) { return GetRecord(apGetTlsRegistry(), create); }

// ---------------------------------------------------------------------------
// Ending threads
// ---------------------------------------------------------------------------

void apTlsRunSlotDestructor(apTLS_SLOT *slot) {
  void *value = LoadValue(*slot);
  if (value && slot->destructor) slot->destructor(value);
  StoreValue(*slot, nullptr);
  slot->destructor = nullptr;
}

void apTlsThreadExit() {
  apTLS_REGISTRY *registry = apGetTlsRegistry();
  apTLS_THREAD_RECORD *record = GetRecord(registry, false);
  if (!record) return;
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  // Under the lock: apTlsFree on another thread would otherwise run the same
  // destructor on the same value at the same time.
  RunDestructors(record);
  for (int32_t i = 0; i < registry->threads.Length(); ++i)
    if (registry->threads[i] == record) {
      registry->threads.RemoveAt(i);
      break;
    }
  osTlsSetValue(registry->systemIndex, nullptr);
  FreeRecord(record);
}

bool apTlsIsThreadGone(const apTLS_THREAD_RECORD *record) {
  return platThreadIsGone(record->threadId);
}

void apTlsCollect() {
  apTLS_REGISTRY *registry = apGetTlsRegistry();
  osCRITICAL_SECTION_LOCK lock(&registry->lock);
  dsARRAY<apTLS_THREAD_RECORD *> detached(std::move(registry->threads));
  for (apTLS_THREAD_RECORD *record : detached) {
    if (apTlsIsThreadGone(record)) {
      RunDestructors(record);
      FreeRecord(record);
    } else {
      registry->threads.Add(record);
    }
  }
}

void apTlsDestroyRegistry(apTLS_REGISTRY *registry) {
  if (!registry) return;
  osTlsFree(registry->systemIndex);
  registry->threads.Free();
  registry->freeIndices.Free();
  osDeleteCriticalSection(&registry->lock);
}
