// Thread creation through one start trampoline, thread names, priorities,
// affinities, processor counts, the main thread's identity and the system
// thread-local storage wrappers.
#include "common/ap/threads/ap_thread.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_handle_internal.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/crash/plat_crash.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Start record of a thread, allocated with apMalloc and freed by the thread.
struct START_RECORD {
  osTHREAD_ROUTINE routine;
  void *argument;
  osHANDLE handle;
  char name[16];  // cut to the 15 characters the kernel keeps
};

// The calling thread's handle: set by the trampoline, or made on first ask
// for threads that did not start here (the main thread among them). A handle
// made on asking belongs to the thread and goes when the thread ends.
thread_local osHANDLE t_currentThread;

struct ASKED_HANDLE {
  osHANDLE handle = nullptr;
  ~ASKED_HANDLE() {
    if (handle) osReleaseHandleObject(handle);
  }
};
thread_local ASKED_HANDLE t_askedHandle;

// Live threads started here, so that other threads can query their stacks.
struct LIVE_THREAD {
  uint32_t threadId;
  uint64_t native;
};
constexpr int kMaxLiveThreads = 1024;
LIVE_THREAD s_live[kMaxLiveThreads];
int s_liveCount;
platMUTEX *LiveLock() {
  static platMUTEX *const lock = new (std::malloc(sizeof(platMUTEX))) platMUTEX();
  return lock;
}

void AddLive(uint32_t threadId, uint64_t native) {
  platMUTEX *lock = LiveLock();
  lock->Lock();
  if (s_liveCount < kMaxLiveThreads) s_live[s_liveCount++] = LIVE_THREAD{threadId, native};
  lock->Unlock();
}

void RemoveLive(uint32_t threadId) {
  platMUTEX *lock = LiveLock();
  lock->Lock();
  for (int i = 0; i < s_liveCount; ++i)
    if (s_live[i].threadId == threadId) {
      s_live[i] = s_live[--s_liveCount];
      break;
    }
  lock->Unlock();
}

osHANDLE NewThreadHandle() {
  osHANDLE done = osCreateEvent(false);
  if (!done) return nullptr;
  osHANDLE handle = new (std::nothrow) osHANDLE_OBJECT();
  if (!handle) {
    osCloseHandle(done);
    return nullptr;
  }
  handle->kind = osHANDLE_THREAD;
  handle->done = done;
  return handle;
}

int NiceOf(int32_t systemPriority);

// A thread counts as ended once its thread-local objects are gone, not when
// its routine returns: their destructors still run code and touch state of
// whatever they belong to (a logger's per-thread writer, say), and a waiter
// that goes on to tear that state down, or ends the process, must not race
// them. This object is the thread's first with a destructor, so it goes last.
struct THREAD_END_SIGNAL {
  osHANDLE handle = nullptr;
  ~THREAD_END_SIGNAL() {
    if (!handle) return;
    osSetEvent(handle->done);
    osReleaseHandleObject(handle);  // the thread's own reference
  }
};
thread_local THREAD_END_SIGNAL t_endSignal;

void *osThreadStart(void *p) {
  START_RECORD record = *static_cast<START_RECORD *>(p);
  apFree(p);
  t_endSignal.handle = record.handle;
  // Named before the routine runs, so that it (and a debugger) never sees
  // the creator's name.
  platThreadSetName(record.name);
  osHANDLE self = record.handle;
  self->nativeThread = platThreadSelf();
  // Publish the kernel id, then apply a priority set before it was known.
  // Both sides store first and load second (sequentially consistent), so a
  // priority set meanwhile is applied by the setter, by this thread, or both.
  __atomic_store_n(&self->threadId, platCurrentThreadId(), __ATOMIC_SEQ_CST);
  if (const int32_t priority = __atomic_load_n(&self->priority, __ATOMIC_SEQ_CST))
    platThreadSetNiceness(self->threadId, NiceOf(priority));
  t_currentThread = self;
  AddLive(self->threadId, platThreadSelf());
  // Its own signal stack, so that a stack overflow on this thread can still
  // be reported; given back when the routine returns.
  platCrashPrepareThread();
  record.routine(record.argument);
  platCrashReleaseThread();
  RemoveLive(self->threadId);
  t_currentThread = nullptr;
  return nullptr;  // ended for waiters once t_endSignal goes
}

void osCallableThreadStart(void *p) {
  auto *callable = static_cast<dsCALLABLE<void()> *>(p);
  (*callable)();
  callable->~dsCALLABLE();
  apFree(callable);
}

// Windows priorities of the seven levels, and the nice values standing in
// for them here.
constexpr int kSystemPriority[7] = {-15, -2, -1, 0, 1, 2, 15};
constexpr int kNice[7] = {19, 10, 5, 0, -5, -10, -20};

int32_t PriorityToLevel(int32_t priority) {
  for (int32_t level = 0; level < 7; ++level)
    if (kSystemPriority[level] == priority) return level;
  return priority;
}

int NiceOf(int32_t systemPriority) {
  const int32_t level = PriorityToLevel(systemPriority);
  return level >= 0 && level < 7 ? kNice[level] : 0;
}

// 0 until the thread has started and published its id.
uint32_t KernelId(osHANDLE thread) {
  if (!thread || thread->kind != osHANDLE_THREAD) return 0;
  return __atomic_load_n(&thread->threadId, __ATOMIC_SEQ_CST);
}

// Linux keeps affinity per thread only: the process mask is the one the
// process started with, or the last one set for the whole process.
volatile uint64_t s_processMask;

uint64_t ProcessMask() {
  uint64_t mask = __atomic_load_n(&s_processMask, __ATOMIC_ACQUIRE);
  if (mask != 0) return mask;
  if (!platAffinityGet(platProcessId(), &mask)) return ~uint64_t{0};
  uint64_t expected = 0;
  __atomic_compare_exchange_n(&s_processMask, &expected, mask, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  return __atomic_load_n(&s_processMask, __ATOMIC_ACQUIRE);
}

volatile int32_t s_storedProcessorCount = 1;
volatile uint32_t s_mainThreadId = 0xFFFFFFFFu;

}  // namespace

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

osHANDLE osCreateThread(osTHREAD_ROUTINE routine, void *argument, dsSTRING_REF name, int32_t stackSize) {
  if (!routine) return nullptr;
  osHANDLE handle = NewThreadHandle();
  if (!handle) return nullptr;
  handle->refs = 2;  // the caller's and the thread's
  auto *record = static_cast<START_RECORD *>(apMalloc(sizeof(START_RECORD)));
  *record = START_RECORD{routine, argument, handle, {}};
  const int32_t length = name.Length();
  const size_t n = length < 15 ? static_cast<size_t>(length) : 15;
  std::memcpy(record->name, name.CStr(), n);
  record->name[n] = '\0';

  uint64_t native = 0;
  const size_t bytes = stackSize < 0 ? 0 : static_cast<size_t>(stackSize);
  if (!platThreadStart(&native, &osThreadStart, record, bytes, nullptr)) {
    apFree(record);
    handle->refs = 1;
    osCloseHandle(handle);
    return nullptr;
  }
  // Waits go through the handle's event, so nothing joins the thread.
  platThreadDetach(native);
  return handle;
}

osHANDLE osCreateThreadCallable(const dsCALLABLE<void()> &callable, dsSTRING_REF name, int32_t stackSize) {
  void *block = apMalloc(sizeof(dsCALLABLE<void()>));
  auto *copy = new (block) dsCALLABLE<void()>(callable);
  osHANDLE handle = osCreateThread(&osCallableThreadStart, copy, name, stackSize);
  if (!handle) {
    copy->~dsCALLABLE();
    apFree(block);
  }
  return handle;
}

// ---------------------------------------------------------------------------
// Names and identity
// ---------------------------------------------------------------------------

void osSetThreadName(uint32_t threadId, const char *name) { platThreadSetNameById(threadId, name); }

void osSetThreadNameRef(uint32_t threadId, dsSTRING_REF name) {
  char cut[16];
  const int32_t length = name.Length();
  const size_t n = length < 15 ? static_cast<size_t>(length) : 15;
  std::memcpy(cut, name.CStr(), n);
  cut[n] = '\0';
  osSetThreadName(threadId, cut);
}

void osGetThreadName(uint32_t, char *buffer, int32_t bufferSize) {
  if (buffer && bufferSize > 0) buffer[0] = '\0';
}

void osSetMainThread() {
  const uint32_t self = platCurrentThreadId();
  if (s_mainThreadId == self) return;
  s_mainThreadId = self;
  osSetThreadName(self, "");
}

uint32_t osGetMainThreadId() { return s_mainThreadId; }

uint32_t osGetCurrentThreadId() { return platCurrentThreadId(); }

osHANDLE osGetCurrentThread() {
  if (!t_currentThread) {
    osHANDLE handle = new osHANDLE_OBJECT();
    handle->kind = osHANDLE_THREAD;
    handle->threadId = platCurrentThreadId();
    handle->nativeThread = platThreadSelf();
    t_currentThread = handle;
    t_askedHandle.handle = handle;
  }
  return t_currentThread;
}

int32_t osGetCurrentProcess() { return -1; }  // the pseudo handle of the calling process
uint32_t osGetCurrentProcessId() { return static_cast<uint32_t>(platProcessId()); }

// ---------------------------------------------------------------------------
// Priority and affinity
// ---------------------------------------------------------------------------

int32_t osSetThreadPriority(osHANDLE thread, int32_t level) {
  if (level < 0 || level > 6) level = 3;
  if (!thread || thread->kind != osHANDLE_THREAD) return 3;
  const int32_t previous = PriorityToLevel(__atomic_exchange_n(&thread->priority, kSystemPriority[level], __ATOMIC_SEQ_CST));
  if (uint32_t tid = KernelId(thread)) platThreadSetNiceness(tid, kNice[level]);
  return previous;
}

bool osSetThreadPriorityBoost(osHANDLE thread, bool) {
  // The scheduler here has no per-thread boost switch; accepted for any thread.
  return thread && thread->kind == osHANDLE_THREAD;
}

uint64_t osSetThreadAffinity(osHANDLE thread, int32_t mask) {
  const uint32_t tid = KernelId(thread);
  if (!tid) return 0;
  uint64_t previous = 0;
  if (!platAffinityGet(static_cast<int32_t>(tid), &previous)) previous = 0;
  const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(mask)) & ProcessMask();
  platAffinitySet(static_cast<int32_t>(tid), wanted);
  return previous;
}

bool osSetProcessAffinity(int32_t processId, int32_t mask) {
  const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(mask));
  const bool self = processId <= 0 || processId == platProcessId();
  const int32_t pid = self ? platProcessId() : processId;
  if (!platAffinitySet(pid, wide)) return false;
  if (self) {
    uint64_t applied = 0;
    if (platAffinityGet(pid, &applied)) __atomic_store_n(&s_processMask, applied, __ATOMIC_RELEASE);
  }
  return true;
}

int32_t osGetProcessAffinity() { return static_cast<int32_t>(ProcessMask() & 0xFFFFFFFFu); }

uint64_t osGetThreadStackSize(uint32_t threadId) {
  if (threadId == platCurrentThreadId()) return platThreadStackSize(platThreadSelf());
  platMUTEX *lock = LiveLock();
  lock->Lock();
  uint64_t size = 0;
  for (int i = 0; i < s_liveCount; ++i)
    if (s_live[i].threadId == threadId) {
      // Queried under the lock so the thread cannot finish meanwhile.
      size = platThreadStackSize(s_live[i].native);
      break;
    }
  lock->Unlock();
  return size;
}

// ---------------------------------------------------------------------------
// Processors
// ---------------------------------------------------------------------------

int32_t osGetProcessorCount() { return platProcessorsOnline(); }

int32_t osGetStoredProcessorCount() { return s_storedProcessorCount; }
void osSetStoredProcessorCount(int32_t count) { s_storedProcessorCount = count; }

uint8_t osGetProcessorInfo(int32_t *logical, int32_t *cores, int32_t *coresAgain) {
  const int32_t count = osGetProcessorCount();
  // Cores are distinct (package, core) pairs of the online processors.
  int32_t coreCount = 0;
  uint64_t seen[256];
  for (int32_t cpu = 0; cpu < count && cpu < 1024; ++cpu) {
    char path[96];
    int core = -1, package = 0;
    std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/core_id", cpu);
    if (FILE *f = std::fopen(path, "r")) {
      if (std::fscanf(f, "%d", &core) != 1) core = -1;
      std::fclose(f);
    }
    std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/physical_package_id", cpu);
    if (FILE *f = std::fopen(path, "r")) {
      if (std::fscanf(f, "%d", &package) != 1) package = 0;
      std::fclose(f);
    }
    if (core < 0) continue;
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(package)) << 32) | static_cast<uint32_t>(core);
    bool known = false;
    for (int32_t i = 0; i < coreCount; ++i) known = known || seen[i] == key;
    if (!known && coreCount < 256) seen[coreCount++] = key;
  }
  if (coreCount == 0) coreCount = count;
  if (logical) *logical = count;
  if (cores) *cores = coreCount;
  if (coresAgain) *coresAgain = coreCount;
  return static_cast<uint8_t>((count > 1 ? 1 : 0) | 4);
}

// ---------------------------------------------------------------------------
// System thread-local storage
// ---------------------------------------------------------------------------
// Indices are key + 1, so that 0 can mean "none left".

bool osTlsAlloc(uint32_t *outIndex) {
  uint32_t key = 0;
  if (!platTlsKeyCreate(&key)) return false;
  *outIndex = key + 1;
  return true;
}

uint32_t osTlsAlloc() {
  uint32_t index = 0;
  return osTlsAlloc(&index) ? index : 0;
}

bool osTlsFree(uint32_t index) {
  return index != 0 && platTlsKeyDelete(index - 1);
}

void *osTlsGetValue(uint32_t index) {
  return index != 0 ? platTlsKeyGet(index - 1) : nullptr;
}

bool osTlsSetValue(uint32_t index, void *value) {
  return index != 0 && platTlsKeySet(index - 1, value);
}
