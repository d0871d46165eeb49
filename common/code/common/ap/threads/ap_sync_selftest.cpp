// The synchronisation stress routine: a bounded ring of sequence-numbered
// cells driven by producer and consumer threads through compare-and-swap.
#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_string.h"
#include "platform/os/plat_os.h"

#include <new>

namespace {

constexpr uint32_t kCells = 1024;
constexpr uint32_t kMask = kCells - 1;
constexpr int32_t kTarget = 1000;

struct CELL {
  volatile int32_t sequence;
  int32_t value;
};

struct RING {
  CELL cells[kCells];
  volatile int32_t enqueuePos;
  volatile int32_t dequeuePos;
  volatile int32_t live;
  volatile int32_t produced;
  volatile int32_t consumed;
  volatile int64_t producedSum;
  volatile int64_t consumedSum;
  volatile int32_t nextValue;

  // Every pass starts from an empty ring: values left over from a pass could
  // otherwise fill it while the consumers have already stopped, and the
  // producers would then wait for room forever.
  void Reset() {
    for (uint32_t i = 0; i < kCells; ++i) cells[i].sequence = static_cast<int32_t>(i);
    enqueuePos = 0;
    dequeuePos = 0;
    live = 20;
    produced = 0;
    consumed = 0;
    producedSum = 0;
    consumedSum = 0;
  }

  bool TryEnqueue(int32_t value, bool *full) {
    const int32_t p = __atomic_load_n(&enqueuePos, __ATOMIC_ACQUIRE);
    CELL &cell = cells[static_cast<uint32_t>(p) & kMask];
    const int32_t seq = __atomic_load_n(&cell.sequence, __ATOMIC_ACQUIRE);
    *full = seq - p < 0;
    if (seq != p) return false;
    if (apAtomicCompareExchange(&enqueuePos, p + 1, p) != p) return false;
    cell.value = value;
    __atomic_store_n(&cell.sequence, p + 1, __ATOMIC_RELEASE);
    return true;
  }

  bool TryDequeue(int32_t *value) {
    const int32_t p = __atomic_load_n(&dequeuePos, __ATOMIC_ACQUIRE);
    CELL &cell = cells[static_cast<uint32_t>(p) & kMask];
    if (__atomic_load_n(&cell.sequence, __ATOMIC_ACQUIRE) != p + 1) return false;
    if (apAtomicCompareExchange(&dequeuePos, p + 1, p) != p) return false;
    *value = cell.value;
    __atomic_store_n(&cell.sequence, p + static_cast<int32_t>(kCells), __ATOMIC_RELEASE);
    return true;
  }
};

void Producer(void *p) {
  RING *ring = static_cast<RING *>(p);
  while (__atomic_load_n(&ring->produced, __ATOMIC_ACQUIRE) < kTarget) {
    const int32_t value = apAtomicIncrement(&ring->nextValue);
    bool full = false;
    while (!ring->TryEnqueue(value, &full))
      if (full) platSleepMs(1);
    apAtomicIncrement(&ring->produced);
    apAtomicAdd64(&ring->producedSum, value);
  }
  apAtomicDecrement(&ring->live);
}

void Consumer(void *p) {
  RING *ring = static_cast<RING *>(p);
  while (__atomic_load_n(&ring->consumed, __ATOMIC_ACQUIRE) < kTarget) {
    int32_t value;
    if (!ring->TryDequeue(&value)) continue;  // empty: retry at once
    apAtomicIncrement(&ring->consumed);
    apAtomicAdd64(&ring->consumedSum, value);
  }
  apAtomicDecrement(&ring->live);
}

}  // namespace

bool apSyncSelfTest() {
  RING *ring = new RING();
  ring->nextValue = 0;
  bool balanced = true;
  for (int pass = 0; pass < 100; ++pass) {
    ring->Reset();
    int32_t started = 0;
    for (int i = 0; i < 10; ++i) {
      if (osHANDLE t = osCreateThread(Producer, ring, "", osDEFAULT_STACK)) {
        osCloseHandle(t);
        ++started;
      }
      if (osHANDLE t = osCreateThread(Consumer, ring, "", osDEFAULT_STACK)) {
        osCloseHandle(t);
        ++started;
      }
    }
    if (started != 20) {
      // Threads that never started will never count themselves out.
      apAtomicAdd(&ring->live, started - 20);
      balanced = false;
    }
    // Acquire: each thread's last touch of the ring happens before its count
    // out, so the sums read and the ring reset after this see all of it.
    while (__atomic_load_n(&ring->live, __ATOMIC_ACQUIRE) > 0) platSleepMs(1);
    // What the consumers left in the ring accounts for the difference.
    int64_t leftover = 0;
    int32_t value;
    while (ring->TryDequeue(&value)) leftover += value;
    if (ring->producedSum != ring->consumedSum + leftover) balanced = false;
  }
  delete ring;

  static dsSTRING str1("str1");
  static volatile int32_t str2State;
  alignas(dsSTRING) static unsigned char str2Storage[sizeof(dsSTRING)];
  if (apOnceBegin(&str2State)) {
    new (str2Storage) dsSTRING("str2");
    apOnceEnd(&str2State);
  }
  const dsSTRING &str2 = *reinterpret_cast<dsSTRING *>(str2Storage);
  return balanced && str1 == "str1" && str2 == "str2";
}
