// The engine allocator over the heap spaces. The common path of apMalloc and
// apFree takes no lock: every thread keeps caches of free blocks by exact
// chunk size, filled from and emptied into the global space in batches under
// one plain lock. Also here: the per-thread byte counters summed on demand,
// the one-call heap selector, the out-of-memory stop, the global operator new
// and delete, and the fatal-error and assertion entries.
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ap/memory/allocator/ap_heap_space.h"
#include "platform/os/plat_os.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

// ---------------------------------------------------------------------------
// Global state
// ---------------------------------------------------------------------------

// apMemLock is for callers outside the allocator that must keep every other
// thread out of the heap (apMemLockEnter). The heap spaces themselves are
// guarded by a plain mutex, taken by a thread's outermost level only: the
// per-thread depth does the nesting, so neither needs to be recursive for the
// allocator's sake. The mutex is constant-initialised, so static constructors
// may allocate before anything has run, and never destroyed, so exit code may
// allocate too.
static osCRITICAL_SECTION s_memLock;
static volatile int32_t s_memLockState;
constinit static std::mutex s_heapLock;
static_assert(std::is_trivially_destructible_v<std::mutex>, "the heap lock must outlive every static destructor");

static apHEAP_SPACE *s_extraHeap;
static bool s_extraHeapTried;

// In-use bytes of heap -1 counted under the heap lock (the lock-free forms and
// the locked paths) and of heap 0. The thread caches count their own; see
// apMemGetUsed.
static int64_t s_usedGlobal;
static int64_t s_usedExtra;

static volatile int32_t s_outOfMemory;
static volatile uint64_t s_lastFootprint;
static volatile uint64_t s_lastFree;
static uint64_t s_lastTrimmed;
static bool s_memFlag;

// ---------------------------------------------------------------------------
// Lock
// ---------------------------------------------------------------------------

osCRITICAL_SECTION *apMemLock() {
  // Created on first use so that static constructors may allocate before the
  // program's entry point; never deleted, so that exit code may allocate too.
  if (apOnceBegin(&s_memLockState)) {
    osInitCriticalSection(&s_memLock);
    apOnceEnd(&s_memLockState);
  }
  return &s_memLock;
}

void apMemLockEnter() {
  apTHREAD_DATA *td = apGetThreadData();
  if (td->memLockDepth == 0) {
    osEnterCriticalSection(apMemLock());
    s_heapLock.lock();
  }
  ++td->memLockDepth;
}

void apMemLockLeave() {
  apTHREAD_DATA *td = apGetThreadData();
  if (td->memLockDepth == 1) {
    s_heapLock.unlock();
    osLeaveCriticalSection(&s_memLock);
  }
  --td->memLockDepth;
}

namespace {
// One level of the heap lock for the lifetime of a scope. Allocator calls made
// while it is held on this thread (by apMemLockEnter, or from the crash path
// of a failed check) only count a level.
struct HeapLockScope {
  HeapLockScope() {
    if (apGetThreadData()->memLockDepth++ == 0) s_heapLock.lock();
  }
  ~HeapLockScope() {
    if (--apGetThreadData()->memLockDepth == 0) s_heapLock.unlock();
  }
  HeapLockScope(const HeapLockScope &) = delete;
  HeapLockScope &operator=(const HeapLockScope &) = delete;
};
}  // namespace

// ---------------------------------------------------------------------------
// Heap selection
// ---------------------------------------------------------------------------

apHEAP_SPACE *apGetThreadHeap() {
  apTHREAD_DATA *td = apGetThreadData();
  const int32_t selector = td->heapSelector;
  if (selector < 0) return nullptr;
  if (!s_extraHeapTried) {
    // Tried once only, also when it fails: the extra heap then stays null and
    // its calls fall back to the global space.
    s_extraHeapTried = true;
    s_extraHeap = apCreateSpace(0, 0);
    if (s_extraHeap) apSpaceMarkFirstSegmentMapped(s_extraHeap);
  }
  td->heapSelector = -1;
  return selector == apHEAP_EXTRA ? s_extraHeap : nullptr;
}

void apSetThreadHeap(int32_t heapIndex) { apGetThreadData()->heapSelector = heapIndex; }
void apResetThreadHeap() { apGetThreadData()->heapSelector = -1; }
int32_t apGetThreadHeapIndex() { return apGetThreadData()->heapSelector; }

// ---------------------------------------------------------------------------
// Accounting
// ---------------------------------------------------------------------------

size_t apMemBlockSize(const void *block) {
  if (!block) return 0;
  const uint32_t head = static_cast<uint32_t>(apSpaceChunkHead(block));
  return static_cast<size_t>(head & ~uint32_t{3}) - 8;
}

static int64_t *Counter(int32_t heapIndex) {
  if (heapIndex == apHEAP_GLOBAL) return &s_usedGlobal;
  if (heapIndex == apHEAP_EXTRA) return &s_usedExtra;
  return nullptr;
}

void apMemAddUsed(int32_t heapIndex, const void *block) {
  int64_t *counter = Counter(heapIndex);
  if (block && counter) *counter += static_cast<int64_t>(apMemBlockSize(block));
}

void apMemSubUsed(int32_t heapIndex, const void *block) {
  int64_t *counter = Counter(heapIndex);
  if (block && counter) *counter -= static_cast<int64_t>(apMemBlockSize(block));
}

// ---------------------------------------------------------------------------
// Thread caches
// ---------------------------------------------------------------------------
// A thread keeps the blocks it frees, by exact chunk size, and hands them out
// again without a lock. To the global space a cached block is an ordinary
// in-use chunk whose header the cache never writes (the space flips the
// previous-in-use bit of that word under the lock when a neighbour changes),
// so a block from a cache has exactly the chunk size, and the accounted size,
// that the space would have given it. A cached block carries the process's
// cache key in its second word, so that a second free of it is caught. Blocks come in batches from the global space on a miss and go
// back in batches when a bin overflows, when the thread ends and on
// apMemTrim. Any thread may free any block of the global space: it joins the
// freeing thread's cache, and the space gets it back from there.
//
// Only heap -1 is cached: a call with the heap selector set goes to the heap
// spaces under the lock as before.
//
// Each cache counts the bytes its thread handed out less those it took back;
// apMemGetUsed sums the live caches and what ended threads left behind.

namespace {

constexpr size_t kCacheMaxRequest = 64 * 1024;
constexpr size_t kCacheMaxChunk = (kCacheMaxRequest + 23) & ~size_t{15};  // 65552
constexpr size_t kSmallCacheMaxChunk = 1024;
constexpr uint32_t kSmallBins = kSmallCacheMaxChunk / 16 + 1;
constexpr uint32_t kMediumBins = kCacheMaxChunk / 16 + 1;
// Bytes a small bin may hold, and the bounds on its block count.
constexpr size_t kSmallBinBytes = 32 * 1024;
// Bytes of medium blocks (above 1 KiB) a thread may hold: a steady batch of
// 64 KiB blocks fits, and comes back the next time without the lock.
constexpr size_t kMediumCacheBytes = size_t{16} << 20;
// Medium blocks turned away by a full cache before the cache is emptied: its
// sizes no longer match what the thread asks for.
constexpr uint32_t kMediumStaleOverflows = 1024;
constexpr uint32_t kMaxRefill = 32;

enum : uint32_t { kCacheFresh = 0, kCacheLive = 1, kCacheClosed = 2 };

struct CACHE_BIN {
  void *head;  // blocks linked through their first word
  uint32_t count;
  uint32_t limit;  // 0 until the cache is open and after it is closed
};

struct THREAD_CACHE {
  CACHE_BIN small[kSmallBins];  // by chunk size / 16
  void **medium;                // kMediumBins list heads, made on first use
  size_t mediumBytes;
  size_t mediumLimit;
  uint32_t mediumOverflows;
  uint32_t state;
  int64_t used;  // written by the owner only, read by any thread
  THREAD_CACHE *prev;
  THREAD_CACHE *next;
};

constinit thread_local THREAD_CACHE t_cache{};

// Registry of live caches, for the counter sums.
constinit std::mutex s_registryLock;
THREAD_CACHE *s_caches;
int64_t s_retiredUsed;  // what the caches of ended threads counted

// Marks cached blocks in their second word (the first links them). Chosen at
// start so that user data does not match it by design.
uint64_t s_cacheKey;
[[gnu::constructor]] void ChooseCacheKey() {
  uint64_t x = platMonotonicNs() ^ reinterpret_cast<uintptr_t>(&s_cacheKey) ^ 0x9E3779B97F4A7C15ull;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  s_cacheKey = x | 1;
}
inline uint64_t &KeyWord(void *block) { return static_cast<uint64_t *>(block)[1]; }

inline size_t RequestChunk(size_t size) { return size < 23 ? 32 : (size + 23) & ~size_t{15}; }

inline void AddUsed(THREAD_CACHE *c, int64_t delta) {
  __atomic_store_n(&c->used, __atomic_load_n(&c->used, __ATOMIC_RELAXED) + delta, __ATOMIC_RELAXED);
}

inline int64_t Accounted(uint64_t head) { return static_cast<int64_t>(static_cast<uint32_t>(head) & ~uint32_t{3}) - 8; }

// The next chunk's head, which must see this block in use.
inline uint64_t NextHead(void *block, size_t chunkSize) {
  return __atomic_load_n(reinterpret_cast<const uint64_t *>(static_cast<char *>(block) + chunkSize - 8), __ATOMIC_RELAXED);
}

inline void *CachePop(THREAD_CACHE *c, size_t nb) {
  void *block;
  if (nb <= kSmallCacheMaxChunk) {
    CACHE_BIN &bin = c->small[nb >> 4];
    block = bin.head;
    if (!block) return nullptr;
    bin.head = *static_cast<void **>(block);
    --bin.count;
  } else {
    if (!c->medium) return nullptr;
    void **slot = &c->medium[nb >> 4];
    block = *slot;
    if (!block) return nullptr;
    *slot = *static_cast<void **>(block);
    c->mediumBytes -= nb;
  }
  KeyWord(block) = 0;
  AddUsed(c, Accounted(apSpaceLoadHead(block)));
  return block;
}

// Takes a block the thread frees, when its bin has room. The head is the
// block's, already checked: in use, not directly mapped, at most
// kCacheMaxChunk; the block does not carry the cache key.
inline bool CachePush(THREAD_CACHE *c, void *block, uint64_t head) {
  const size_t size = head & ~uint64_t{7};
  // The cheap test the space makes on every free: the next chunk must see
  // this one in use. A block that fails it goes to the space, which stops.
  if (!(NextHead(block, size) & apSPACE_PINUSE_BIT)) return false;
  if (size <= kSmallCacheMaxChunk) {
    CACHE_BIN &bin = c->small[size >> 4];
    if (bin.count >= bin.limit) return false;
    *static_cast<void **>(block) = bin.head;
    bin.head = block;
    ++bin.count;
  } else {
    if (!c->medium || c->mediumBytes + size > c->mediumLimit) return false;
    void **slot = &c->medium[size >> 4];
    *static_cast<void **>(block) = *slot;
    *slot = block;
    c->mediumBytes += size;
  }
  KeyWord(block) = s_cacheKey;
  AddUsed(c, -Accounted(head));
  return true;
}

// Gives a list of cached blocks back to the global space; the caller holds
// the heap lock.
void ReturnList(void *block) {
  while (block) {
    void *next = *static_cast<void **>(block);
    KeyWord(block) = 0;
    apSpaceFree(nullptr, block);
    block = next;
  }
}

void FlushMedium(THREAD_CACHE *c) {
  if (!c->medium) return;
  HeapLockScope lock;
  for (uint32_t i = 0; i < kMediumBins; ++i) {
    ReturnList(c->medium[i]);
    c->medium[i] = nullptr;
  }
  c->mediumBytes = 0;
  c->mediumOverflows = 0;
}

void FlushAll(THREAD_CACHE *c) {
  {
    HeapLockScope lock;
    for (CACHE_BIN &bin : c->small) {
      ReturnList(bin.head);
      bin.head = nullptr;
      bin.count = 0;
    }
  }
  FlushMedium(c);
}

// Empties the older half of a full small bin.
void FlushHalf(CACHE_BIN &bin) {
  const uint32_t keep = bin.count / 2;
  void **link = &bin.head;
  for (uint32_t i = 0; i < keep; ++i) link = static_cast<void **>(*link);
  void *older = *link;
  *link = nullptr;
  bin.count = keep;
  HeapLockScope lock;
  ReturnList(older);
}

// Flushes the cache when its thread ends (the destructors of thread-local
// objects run then). Armed by the first use of the thread's cache.
struct CACHE_REAPER {
  bool armed;
  ~CACHE_REAPER();
};
thread_local CACHE_REAPER t_reaper;

void CacheOpen(THREAD_CACHE *c) {
  for (uint32_t i = 2; i < kSmallBins; ++i) {
    const size_t fit = kSmallBinBytes / (size_t{i} << 4);
    c->small[i].limit = static_cast<uint32_t>(fit < 32 ? 32 : fit);
  }
  c->mediumLimit = kMediumCacheBytes;
  c->state = kCacheLive;
  t_reaper.armed = true;
  std::lock_guard<std::mutex> hold(s_registryLock);
  c->prev = nullptr;
  c->next = s_caches;
  if (s_caches) s_caches->prev = c;
  s_caches = c;
}

void CacheClose(THREAD_CACHE *c) {
  if (c->state != kCacheLive) return;
  FlushAll(c);
  // Allocator calls from later destructors of this thread go to the space.
  for (CACHE_BIN &bin : c->small) bin.limit = 0;
  c->mediumLimit = 0;
  c->state = kCacheClosed;
  if (c->medium) {
    HeapLockScope lock;
    apSpaceFree(nullptr, c->medium);
    c->medium = nullptr;
  }
  std::lock_guard<std::mutex> hold(s_registryLock);
  s_retiredUsed += __atomic_load_n(&c->used, __ATOMIC_RELAXED);
  __atomic_store_n(&c->used, 0, __ATOMIC_RELAXED);
  if (c->prev) c->prev->next = c->next;
  else s_caches = c->next;
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
}

CACHE_REAPER::~CACHE_REAPER() {
  if (armed) CacheClose(&t_cache);
}

// A miss: one block from the global space for the caller and, for small
// sizes, a batch more for the cache, under one lock. Null when the space is
// exhausted.
void *CacheRefill(THREAD_CACHE *c, size_t size) {
  const size_t nb = RequestChunk(size);
  void *batch[kMaxRefill];
  uint32_t count = 0;
  void *first;
  {
    HeapLockScope lock;
    first = apSpaceMalloc(nullptr, size ? size : 1);
    if (!first || nb > kSmallCacheMaxChunk) return first;
    const size_t want = 16384 / nb;
    const uint32_t refill = static_cast<uint32_t>(want < 4 ? 4 : want > kMaxRefill ? kMaxRefill : want);
    while (count < refill) {
      void *p = apSpaceMalloc(nullptr, size ? size : 1);
      if (!p) break;
      batch[count++] = p;
    }
  }
  // Pushed last to first, so that the blocks come out in address order. A
  // block the space gave a larger chunk joins that chunk's bin; one that
  // finds no room goes back.
  void *rejected = nullptr;
  while (count > 0) {
    void *p = batch[--count];
    const uint64_t head = apSpaceLoadHead(p);
    if (CachePush(c, p, head)) {
      AddUsed(c, Accounted(head));  // not handed out: only moved into the cache
    } else {
      *static_cast<void **>(p) = rejected;
      rejected = p;
    }
  }
  if (rejected) {
    HeapLockScope lock;
    ReturnList(rejected);
  }
  return first;
}

// Whether a freed block may join the calling thread's cache.
inline bool Cacheable(void *block, uint64_t head) {
  if (!(head & apSPACE_CINUSE_BIT)) return false;
  if ((head & ~uint64_t{7}) > kCacheMaxChunk) return false;
  // A directly mapped chunk has its previous-in-use bit clear and a fence
  // post (a head of size 8) behind it (mapped chunks are large, but the
  // mapping threshold can be lowered). Its previous foot would say so too,
  // but without the lock that word may be the payload of a neighbour just
  // handed out; a normal chunk in front of a segment's fence post is only
  // kept out of the cache by this test.
  if (!(head & apSPACE_PINUSE_BIT) && (NextHead(block, head & ~uint64_t{7}) & ~uint64_t{7}) == sizeof(size_t))
    return false;
  return apGetThreadData()->heapSelector < 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lock-free forms
// ---------------------------------------------------------------------------
// These are also the bodies of the locked paths, which add the lock and turn a
// null result into the out-of-memory stop. They go to the heap spaces
// directly, past the thread caches.

void *apMallocNoLock(size_t size) {
  const int32_t index = apGetThreadHeapIndex();
  apHEAP_SPACE *heap = apGetThreadHeap();
  void *block = apSpaceMalloc(heap, size ? size : 1);
  apMemAddUsed(index, block);
  return block;
}

void *apMallocAlignedNoLock(size_t size, size_t alignment) {
  const int32_t index = apGetThreadHeapIndex();
  apHEAP_SPACE *heap = apGetThreadHeap();
  void *block = apSpaceMemalign(heap, alignment, size ? size : 1);
  apMemAddUsed(index, block);
  return block;
}

void *apCallocNoLock(size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  void *block = apMallocNoLock(bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void apFreeNoLock(void *block) {
  if (!block) return;
  const int32_t index = apGetThreadHeapIndex();
  apMemSubUsed(index, block);
  apSpaceFree(apGetThreadHeap(), block);
}

void apFreeAlignedNoLock(void *block) { apFreeNoLock(block); }

void *apReallocAlignedNoLock(void *block, size_t size, size_t alignment) {
  if (!block) return apMallocAlignedNoLock(size, alignment);
  if (size == 0) {
    apFreeNoLock(block);
    return nullptr;
  }
  const int32_t index = apGetThreadHeapIndex();
  apMemSubUsed(index, block);
  void *result = apSpaceRealloc(apGetThreadHeap(), block, size, alignment);
  // A failed resize leaves the old block in place and still counted.
  apMemAddUsed(index, result ? result : block);
  return result;
}

void *apReallocNoLock(void *block, size_t size) { return apReallocAlignedNoLock(block, size, 16); }

// ---------------------------------------------------------------------------
// Locked entries
// ---------------------------------------------------------------------------

[[noreturn]] static void StopOutOfMemory(size_t size) {
  apAtomicExchange(&s_outOfMemory, 1);
  apOnOutOfMemory(size);
}

// A miss of the thread cache, a size it does not keep, or a selected heap.
[[gnu::noinline]] static void *MallocSlow(size_t size) {
  THREAD_CACHE *c = &t_cache;
  if (size <= kCacheMaxRequest && apGetThreadData()->heapSelector < 0 && c->state != kCacheClosed) {
    if (c->state == kCacheFresh) CacheOpen(c);
    void *block = CacheRefill(c, size);
    if (!block) {
      // What this thread holds may be what the space lacks.
      FlushAll(c);
      block = CacheRefill(c, size);
    }
    if (!block) StopOutOfMemory(size);
    AddUsed(c, Accounted(apSpaceLoadHead(block)));
    return block;
  }
  void *block;
  {
    HeapLockScope lock;
    block = apMallocNoLock(size);
  }
  if (!block) StopOutOfMemory(size);
  return block;
}

void *apMalloc(size_t size, const char *, int, const char *) {
  if (size <= kCacheMaxRequest && apGetThreadData()->heapSelector < 0) {
    if (void *block = CachePop(&t_cache, RequestChunk(size))) return block;
  }
  return MallocSlow(size);
}

void *apMallocDbg(size_t size, const char *tag, const char *file, int line) { return apMalloc(size, file, line, tag); }
void *apMallocArrayDbg(size_t size, const char *tag, const char *file, int line) {
  return apMalloc(size, file, line, tag);
}

void *apMallocAligned(size_t size, size_t alignment, const char *file, int line, const char *tag) {
  // Every block is 16-byte aligned: smaller alignments are ordinary blocks.
  if (alignment <= 16) return apMalloc(size, file, line, tag);
  void *block;
  {
    HeapLockScope lock;
    block = apMallocAlignedNoLock(size, alignment);
  }
  if (!block) StopOutOfMemory(size);
  return block;
}

void *apCalloc(size_t count, size_t size, const char *, int) {
  size_t bytes;
  // A product that wraps would hand out a small block for a huge request:
  // treat it as the request it is, one no heap can satisfy.
  if (__builtin_mul_overflow(count, size, &bytes)) StopOutOfMemory(~size_t{0});
  void *block = apMalloc(bytes);
  std::memset(block, 0, bytes);
  return block;
}

void *apReallocAligned(void *block, size_t size, size_t alignment, const char *, int) {
  if (!block) return apMallocAligned(size, alignment);
  if (size == 0) {
    apFreeAligned(block);
    return nullptr;
  }
  void *result;
  {
    HeapLockScope lock;
    result = apReallocAlignedNoLock(block, size, alignment);
  }
  if (!result) StopOutOfMemory(size);
  return result;
}

void *apRealloc(void *block, size_t size, const char *file, int line) {
  if (!block) return apMalloc(size, file, line, nullptr);
  return apReallocAligned(block, size, 16, file, line);
}

// True when the block is in the calling thread's cache.
static bool InOwnCache(THREAD_CACHE *c, void *block, size_t size) {
  void *p = size <= kSmallCacheMaxChunk ? c->small[size >> 4].head : c->medium ? c->medium[size >> 4] : nullptr;
  for (; p; p = *static_cast<void **>(p))
    if (p == block) return true;
  return false;
}

[[gnu::noinline]] static void FreeSlow(void *block, uint64_t head) {
  THREAD_CACHE *c = &t_cache;
  // A block with the key is most likely cached already: this is its second
  // free. (A free of another thread's cached block is not seen here; the
  // space catches it when that cache gives the block back.)
  if (KeyWord(block) == s_cacheKey && (head & ~uint64_t{7}) <= kCacheMaxChunk &&
      InOwnCache(c, block, head & ~uint64_t{7}))
    apSpaceDamaged("free of a block that is already free");
  if (c->state != kCacheClosed && Cacheable(block, head) && (NextHead(block, head & ~uint64_t{7}) & 1)) {
    if (c->state == kCacheFresh) CacheOpen(c);
    const size_t size = head & ~uint64_t{7};
    if (size <= kSmallCacheMaxChunk) {
      CACHE_BIN &bin = c->small[size >> 4];
      if (bin.count >= bin.limit) FlushHalf(bin);
      if (CachePush(c, block, head)) return;
    } else {
      if (!c->medium) {
        HeapLockScope lock;
        c->medium = static_cast<void **>(apSpaceCalloc(nullptr, kMediumBins, sizeof(void *)));
      }
      if (CachePush(c, block, head)) return;
      if (c->medium && ++c->mediumOverflows >= kMediumStaleOverflows) FlushMedium(c);
    }
  }
  HeapLockScope lock;
  apFreeNoLock(block);
}

void apFree(void *block) {
  if (!block) return;
  const uint64_t head = apSpaceLoadHead(block);
  if ((head & 7) == (apSPACE_PINUSE_BIT | apSPACE_CINUSE_BIT) && (head & ~uint64_t{7}) <= kCacheMaxChunk &&
      KeyWord(block) != s_cacheKey && apGetThreadData()->heapSelector < 0 && CachePush(&t_cache, block, head))
    return;
  FreeSlow(block, head);
}

void apFreeAligned(void *block) { apFree(block); }
void apFreeDbg(void *block, const char *, const char *, int) { apFree(block); }
void apFreeArrayDbg(void *block, const char *, const char *, int) { apFree(block); }

char *apStrDup(const char *text) {
  if (!text) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  char *copy = static_cast<char *>(apMalloc(bytes));
  std::memcpy(copy, text, bytes);
  return copy;
}

// ---------------------------------------------------------------------------
// Statistics and checks
// ---------------------------------------------------------------------------

// Bytes the thread caches count for heap -1: live caches and ended threads.
static int64_t CacheUsed() {
  std::lock_guard<std::mutex> hold(s_registryLock);
  int64_t total = s_retiredUsed;
  for (THREAD_CACHE *c = s_caches; c; c = c->next) total += __atomic_load_n(&c->used, __ATOMIC_RELAXED);
  return total;
}

int64_t apMemGetUsed(int32_t heapIndex) {
  switch (heapIndex) {
    case apHEAP_GLOBAL: return s_usedGlobal + CacheUsed();
    case apHEAP_EXTRA: return s_extraHeap ? s_usedExtra : 0;
    case apHEAP_BOTH: return s_usedGlobal + CacheUsed() + (s_extraHeap ? s_usedExtra : 0);
    default: return 0;
  }
}

bool apMemIsCachedBlock(const void *block) {
  return block && static_cast<const uint64_t *>(block)[1] == s_cacheKey;
}

void apMemFlushThreadCache() {
  THREAD_CACHE *c = &t_cache;
  if (c->state == kCacheLive) FlushAll(c);
}

// Sums f over the heaps an index names.
template <typename F>
static uint64_t SumHeaps(int32_t heapIndex, F f) {
  uint64_t total = 0;
  if (heapIndex == apHEAP_GLOBAL || heapIndex == apHEAP_BOTH) total += f(nullptr);
  if ((heapIndex == apHEAP_EXTRA || heapIndex == apHEAP_BOTH) && s_extraHeap) total += f(s_extraHeap);
  return total;
}

uint64_t apMemGetSystemBytes(int32_t heapIndex) {
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceSystemBytes(s); });
}

uint64_t apMemGetFootprint(int32_t heapIndex) {
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceFootprint(s); });
}

uint64_t apMemGetFree(int32_t heapIndex) {
  HeapLockScope lock;
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceInfo(s).fordblks; });
}

uint64_t apMemTrim(int32_t heapIndex) {
  // What this thread keeps in its cache goes back first; other threads' caches
  // are theirs to empty (when they end, or when they call this).
  apMemFlushThreadCache();
  HeapLockScope lock;
  s_lastTrimmed = SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return uint64_t{apSpaceTrim(s, 0)}; });
  return s_lastTrimmed;
}

void apMemUpdateStats() {
  s_lastFootprint = apMemGetFootprint(apHEAP_BOTH);
  s_lastFree = apMemGetFree(apHEAP_BOTH);
}

uint64_t apMemGetLastFootprint() { return s_lastFootprint; }
uint64_t apMemGetLastFree() { return s_lastFree; }

bool apMemIsValidBlock(const void *block) {
  if (!block) return false;
  const uintptr_t least = apSpaceLeastAddress(nullptr);
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(block) - 16;
  if (least == 0 || chunk < least) return false;
  const uint64_t head = apSpaceChunkHead(block);
  if (!(head & 2)) return false;
  if (apSpaceIsMappedBlock(block)) return true;
  const uint64_t size = head & ~uint64_t{7};
  const uint64_t nextHead = *reinterpret_cast<const uint64_t *>(chunk + size + 8);
  return (nextHead & 1) != 0;
}

bool apMemIsMappedBlock(const void *block) { return block && apSpaceIsMappedBlock(block); }

void apMemCheck(bool full) { apSpaceCheckState(nullptr, full); }

void apMemCheckFull() {
  HeapLockScope lock;
  apSpaceCheckState(nullptr, true);
}

void apMemCheckQuick() {
  HeapLockScope lock;
  apSpaceCheckState(nullptr, false);
}

void apMemWalkUsed(void *context, void (*callback)(void *, void *, uint32_t, void *)) {
  HeapLockScope lock;
  if (s_extraHeap) apSpaceWalkUsed(s_extraHeap, context, callback);
  apSpaceWalkUsed(nullptr, context, callback);
}

void apMemWalkAll(void *context, void (*callback)(void *, void *, uint32_t, int)) {
  HeapLockScope lock;
  if (s_extraHeap) apSpaceWalkAll(s_extraHeap, context, callback);
  apSpaceWalkAll(nullptr, context, callback);
}

uint64_t apMemSumProcessHeaps() {
  // The C run-time heap is the only system heap beside ours on this platform:
  // its ordinary and mapped in-use bytes.
  struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

void apMemSetFlag(bool value) { s_memFlag = value; }
bool apMemGetFlag() { return s_memFlag; }
int32_t apMemOutOfMemoryFlag() { return s_outOfMemory; }

// ---------------------------------------------------------------------------
// Out of memory
// ---------------------------------------------------------------------------

// Page-file usage stands for committed memory here: the process's virtual and
// peak virtual size from /proc, 0 when they cannot be read.
static void ReadProcessMemory(uint64_t *usage, uint64_t *peak) {
  *usage = 0;
  *peak = 0;
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof(line), f)) {
    unsigned long long kb;
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) *usage = kb * 1024;
    if (std::sscanf(line, "VmPeak: %llu kB", &kb) == 1) *peak = kb * 1024;
  }
  std::fclose(f);
}

void apOnOutOfMemory(size_t requestedSize) {
  const uint64_t footprint = apSpaceFootprint(nullptr) + (s_extraHeap ? apSpaceFootprint(s_extraHeap) : 0);
  s_lastFootprint = footprint;
  uint64_t freeBytes;
  {
    HeapLockScope lock;
    freeBytes = apSpaceInfo(nullptr).fordblks + (s_extraHeap ? apSpaceInfo(s_extraHeap).fordblks : 0);
  }
  s_lastFree = freeBytes;
  uint64_t pageFile, peakPageFile;
  ReadProcessMemory(&pageFile, &peakPageFile);

  // Kept in this frame so that the crash dump of the stopping thread holds
  // the figures.
  volatile uint64_t record[6] = {footprint, freeBytes, requestedSize, pageFile, peakPageFile, 0};
  volatile apSPACE_INFO info = apSpaceInfo(nullptr);
  (void)record;
  (void)info;

  char text[160];
  int n = std::snprintf(text, sizeof(text), "Out of memory: %llu bytes requested, footprint %llu, free %llu\n",
                        static_cast<unsigned long long>(requestedSize), static_cast<unsigned long long>(footprint),
                        static_cast<unsigned long long>(freeBytes));
  if (n > 0) std::fwrite(text, 1, static_cast<size_t>(n), stderr);
  apCrashStop(42);
}

// ---------------------------------------------------------------------------
// Fatal errors and assertions
// ---------------------------------------------------------------------------

void apSplitLocation(const char *location, const char **condition, const char **file, int *line) {
  if (!location) location = "\0\0";
  const char *cond = location;
  const char *path = cond + std::strlen(cond) + 1;
  const char *lineText = path + std::strlen(path) + 1;
  *condition = cond;
  *file = path;
  *line = static_cast<int>(std::strtol(lineText, nullptr, 10));
}

constexpr size_t kFatalMessageSize = 2048;

// Formats into the buffer (truncating) and appends the fatal context lines,
// keeping the message within the buffer.
static void FormatFatalMessage(char *buffer, const char *format, va_list args) {
  buffer[0] = '\0';
  if (format && std::vsnprintf(buffer, kFatalMessageSize, format, args) < 0) buffer[0] = '\0';
  size_t length = std::strlen(buffer);
  apGetFatalContextText(buffer, length, kFatalMessageSize);
}

void apFatalError(const char *location, const char *format, ...) {
  char message[kFatalMessageSize];
  va_list args;
  va_start(args, format);
  FormatFatalMessage(message, format, args);
  va_end(args);
  apLogText(apLOG_LEVEL_CRITICAL, "fatal errors", message);
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apFatalPath(condition, file, line, message);
}

void apFatalErrorText(const char *location, const char *message) {
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apFatalPath(condition, file, line, message);
}

static void AssertWithMessage(const char *location, const char *message) {
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apAssertPath(condition, file, line, message);
}

void apAssertFailedV(const char *location, const char *format, va_list args) {
  if (!format) {
    AssertWithMessage(location, nullptr);
    return;
  }
  char message[kFatalMessageSize];
  FormatFatalMessage(message, format, args);
  AssertWithMessage(location, message);
}

void apAssertFailed(const char *location) { AssertWithMessage(location, nullptr); }

void apAssertFailedMsg(const char *location, const char *format, ...) {
  va_list args;
  va_start(args, format);
  apAssertFailedV(location, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// User and output messages
// ---------------------------------------------------------------------------

static apTEXT_HOOK s_messageHook;
static apTEXT_HOOK s_outputHook;
static platMUTEX *TextLock() {
  static platMUTEX *const lock = new (std::malloc(sizeof(platMUTEX))) platMUTEX();
  return lock;
}
static char s_textBuffer[4096];

void apSetMessageHook(apTEXT_HOOK hook) { s_messageHook = hook; }
void apSetOutputHook(apTEXT_HOOK hook) { s_outputHook = hook; }
apTEXT_HOOK apGetOutputHook() { return s_outputHook; }

void apUserMessage(const char *format, ...) {
  if (apConfigBool("Debug.AutomationMode", false)) return;
  if (!format) return;
  platMUTEX *lock = TextLock();
  lock->Lock();
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(s_textBuffer, sizeof(s_textBuffer), format, args) < 0) s_textBuffer[0] = '\0';
  va_end(args);
  if (s_messageHook) s_messageHook(s_textBuffer);
  lock->Unlock();
}

int apOutput(const char *format, ...) {
  if (!format) return 0;
  platMUTEX *lock = TextLock();
  lock->Lock();
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(s_textBuffer, sizeof(s_textBuffer), format, args) < 0)
    s_textBuffer[sizeof(s_textBuffer) - 1] = '\0';
  va_end(args);
  int length = static_cast<int>(std::strlen(s_textBuffer));
  if (s_outputHook) {
    s_outputHook(s_textBuffer);
  } else {
    std::fputs(s_textBuffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  lock->Unlock();
  return length;
}

// ---------------------------------------------------------------------------
// C run-time heap helpers
// ---------------------------------------------------------------------------

void *apSysMalloc(size_t size) { return std::malloc(size); }
void apSysFree(void *block) { std::free(block); }
void *apSysCalloc(size_t count) { return std::calloc(count, 1); }
void *apSysRealloc(void *block, size_t size) { return std::realloc(block, size); }

static void **SysHeader(void *block) { return static_cast<void **>(block) - 2; }

static void *AlignInside(void *base, size_t alignment) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(base) + 2 * sizeof(void *);
  const uintptr_t a = alignment ? alignment : 1;
  return reinterpret_cast<void *>((raw + a - 1) / a * a);
}

void *apSysMallocAligned(size_t size, size_t alignment) {
  if (alignment < 16) alignment = 16;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  size_t total;
  if (__builtin_add_overflow(size, alignment + 15, &total)) return nullptr;
  void *base = std::malloc(total);
  if (!base) return nullptr;
  void *block = AlignInside(base, alignment);
  SysHeader(block)[0] = base;
  SysHeader(block)[1] = reinterpret_cast<void *>(size);
  return block;
}

void apSysFreeAligned(void *block) {
  if (block) std::free(SysHeader(block)[0]);
}

void *apSysReallocAligned(void *block, size_t size, size_t alignment) {
  if (!block) return apSysMallocAligned(size, alignment);
  // A fresh aligned block and a copy: the alignment offset inside a moved C
  // run-time block would differ anyway. Null leaves the old block whole.
  void *moved = apSysMallocAligned(size, alignment);
  if (!moved) return nullptr;
  const size_t oldSize = reinterpret_cast<size_t>(SysHeader(block)[1]);
  std::memcpy(moved, block, oldSize < size ? oldSize : size);
  apSysFreeAligned(block);
  return moved;
}

// ---------------------------------------------------------------------------
// Scratch record
// ---------------------------------------------------------------------------

void apScratchInit(apSCRATCH *scratch) { scratch->buffer = apMalloc(apSCRATCH_SIZE); }

void apScratchFree(apSCRATCH *scratch) {
  apFree(scratch->buffer);
  scratch->buffer = nullptr;
}

bool apScratchTryClaim(apSCRATCH *scratch, int32_t id) {
  if (apAtomicCompareExchange(&scratch->owner, id, -1) != -1) return false;
  if (!scratch->buffer) scratch->buffer = apMalloc(apSCRATCH_SIZE);
  return true;
}

apSCRATCH *apGetScratch() {
  static apSCRATCH scratch = {nullptr, -1};
  return &scratch;
}

// ---------------------------------------------------------------------------
// Global operator new and delete
// ---------------------------------------------------------------------------
// Kept in this file so that any program that allocates links them. Sanitizer
// builds leave them to the sanitizer runtime, which must see every allocation
// to find overruns and leaks.

#ifndef QDM_SANITIZE

// Source path reported by operator new, as the allocator's own file.
static const char *const kAllocatorFile = __FILE__;

void *operator new(size_t size) { return apMalloc(size, kAllocatorFile, 366, "operator new"); }
void *operator new[](size_t size) { return apMalloc(size, kAllocatorFile, 378, "operator new[]"); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return apMalloc(size, kAllocatorFile, 366, "operator new");
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return apMalloc(size, kAllocatorFile, 378, "operator new[]");
}
void *operator new(size_t size, std::align_val_t alignment) {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new[](size_t size, std::align_val_t alignment) {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}

void operator delete(void *block) noexcept { apFree(block); }
void operator delete[](void *block) noexcept { apFree(block); }
void operator delete(void *block, size_t) noexcept { apFree(block); }
void operator delete[](void *block, size_t) noexcept { apFree(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete(void *block, std::align_val_t) noexcept { apFree(block); }
void operator delete[](void *block, std::align_val_t) noexcept { apFree(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { apFree(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { apFree(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { apFree(block); }

#endif
