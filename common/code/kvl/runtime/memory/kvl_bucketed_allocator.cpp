// The bucketed script allocator: size classes over 64 KiB system pages.
#include "kvl/runtime/memory/kvl_bucketed_allocator.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_process.h"

namespace {

constexpr uint32_t kOverAligned = 1u << 28;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t Log2(uint32_t v) {
  uint32_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

uint32_t RoundUpPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The bytes in front of the returned pointer: alignment + 3 rounded down to
// a multiple of the alignment, which is the alignment itself from 4 up.
uint32_t HeaderRoom(uint32_t alignment) { return (alignment + 3u) & (0u - alignment); }

// The address of a thread-local byte names the calling thread.
thread_local char t_threadToken;

}  // namespace

// ---------------------------------------------------------------------------
// Lock
// ---------------------------------------------------------------------------

void kvlALLOC_LOCK::Enter() {
  const void *self = &t_threadToken;
  if (owner.load(std::memory_order_relaxed) == self) {
    ++depth;
    return;
  }
  mutex.lock();
  owner.store(self, std::memory_order_relaxed);
  depth = 1;
}

void kvlALLOC_LOCK::Leave() {
  if (--depth != 0) return;
  owner.store(nullptr, std::memory_order_relaxed);
  mutex.unlock();
}

class kvlBUCKETED_ALLOCATOR::SECTION {
public:
  explicit SECTION(kvlALLOC_LOCK &l) : lock(l) { lock.Enter(); }
  ~SECTION() { lock.Leave(); }
  SECTION(const SECTION &) = delete;
  SECTION &operator=(const SECTION &) = delete;

private:
  kvlALLOC_LOCK &lock;
};

// ---------------------------------------------------------------------------
// Allocator
// ---------------------------------------------------------------------------

constexpr int32_t kvlBUCKETED_ALLOCATOR::kBlockSizes[kBucketCount];

kvlBUCKETED_ALLOCATOR::kvlBUCKETED_ALLOCATOR() {
  for (int32_t i = 0; i < kBucketCount; ++i) {
    buckets[i].freeList = nullptr;
    buckets[i].bytesInUse = 0;
    buckets[i].bytesReserved = 0;
    AddPage(i);
  }
}

kvlBUCKETED_ALLOCATOR::~kvlBUCKETED_ALLOCATOR() {
  // Largest class first; large blocks still out belong to the engine
  // allocator and are not touched.
  for (int32_t i = kBucketCount - 1; i >= 0; --i) {
    kvlALLOC_BUCKET &b = buckets[i];
    for (const kvlALLOC_PAGE &page : b.pages) {
      osVirtualFree(static_cast<char *>(page.base) - page.offset);
      b.bytesReserved -= uint64_t(page.size);
    }
    b.pages.Free();
    b.freeList = nullptr;
  }
}

int32_t kvlBUCKETED_ALLOCATOR::BucketForKey(uint32_t key) {
  if (key <= 128) return 0;
  if (key <= 192) return 1;
  if (key <= 256) return 2;
  if (key <= 320) return 3;
  if (key <= 512) return 4;
  return -1;
}

void kvlBUCKETED_ALLOCATOR::AddPage(int32_t bucket) {
  kvlALLOC_BUCKET &b = buckets[bucket];
  void *base = osVirtualAlloc(size_t(kPageSize));
  if (!base) apOnOutOfMemory(size_t(kPageSize));
  const int32_t blockSize = kBlockSizes[bucket];
  b.bytesReserved += uint64_t(kPageSize);
  b.pages.Add(kvlALLOC_PAGE{base, kPageSize, int32_t(RoundUpPow2(uint32_t(blockSize))), 0});
  // Ascending address order, the last block leading to the old head; the
  // tail of a 192- or 320-byte page is never used.
  const int32_t count = kPageSize / blockSize;
  char *first = static_cast<char *>(base);
  for (int32_t k = 0; k < count - 1; ++k)
    *reinterpret_cast<void **>(first + size_t(k) * size_t(blockSize)) = first + size_t(k + 1) * size_t(blockSize);
  *reinterpret_cast<void **>(first + size_t(count - 1) * size_t(blockSize)) = b.freeList;
  b.freeList = first;
}

void kvlBUCKETED_ALLOCATOR::RefreshTotalsLocked() {
  uint64_t inUse = largeBytes;
  uint64_t reserved = largeBytes;
  for (const kvlALLOC_BUCKET &b : buckets) {
    inUse += b.bytesInUse;
    reserved += b.bytesReserved;
  }
  totalInUse = inUse;
  totalReserved = reserved;
}

uint64_t kvlBUCKETED_ALLOCATOR::ComputeInUse() const {
  SECTION guard(lock);
  uint64_t sum = largeBytes;
  for (const kvlALLOC_BUCKET &b : buckets) sum += b.bytesInUse;
  return sum;
}

uint64_t kvlBUCKETED_ALLOCATOR::ComputeReserved() const {
  SECTION guard(lock);
  uint64_t sum = largeBytes;
  for (const kvlALLOC_BUCKET &b : buckets) sum += b.bytesReserved;
  return sum;
}

void *kvlBUCKETED_ALLOCATOR::Alloc(int32_t size, int32_t alignment) {
  if (size < 0 || size > kMaxSize) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "Script allocator refuses a block of %d bytes (at most %d)", size, kMaxSize);
    return nullptr;
  }
  uint32_t align = alignment < 4 ? 4u : uint32_t(alignment);
  if (!IsPowerOfTwo(align) || align > uint32_t(kMaxAlignment)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "Script allocator refuses alignment %d (a power of two up to %d)", alignment,
          kMaxAlignment);
    return nullptr;
  }
  const uint32_t bytes = (uint32_t(size) + 3u) & ~3u;
  const uint32_t room = HeaderRoom(align);
  const uint32_t key = bytes + align + 4u;
  const bool overAligned = align > 64u;
  // The header only has room for alignments up to 64 in the bucket form;
  // above that the block is always a heap block and says so in bit 28, so
  // that Free can never mistake it for a bucket block.
  const uint32_t header =
      overAligned ? (bytes / 4u) | (Log2(align) << 24) | kOverAligned : (bytes / 4u) | ((align / 4u - 1u) << 24);
  const int32_t bucket = overAligned ? -1 : BucketForKey(key);

  char *result;
  if (bucket < 0) {
    char *region = static_cast<char *>(apMallocAligned(size_t(bytes) + room, align));
    {
      SECTION guard(lock);
      RefreshTotalsLocked();
      largeBytes += uint64_t(bytes) + room;
    }
    result = region + room;
  } else {
    SECTION guard(lock);
    RefreshTotalsLocked();
    kvlALLOC_BUCKET &b = buckets[bucket];
    if (!b.freeList) AddPage(bucket);
    char *block = static_cast<char *>(b.freeList);
    b.freeList = *reinterpret_cast<void **>(block);
    b.bytesInUse += uint64_t(kBlockSizes[bucket]);
    result = block + room;
  }
  reinterpret_cast<uint32_t *>(result)[-1] = header;
  return result;
}

void kvlBUCKETED_ALLOCATOR::Free(void *block) {
  if (!block) return;
  const uint32_t header = ReadHeader(block);
  const uint32_t bytes = (header & 0xFFFFFFu) * 4u;
  if (header & kOverAligned) {
    const uint32_t align = 1u << ((header >> 24) & 0xFu);
    const uint32_t room = HeaderRoom(align);
    {
      SECTION guard(lock);
      largeBytes -= uint64_t(bytes) + room;
    }
    apFreeAligned(static_cast<char *>(block) - room);
    return;
  }
  const uint32_t align = 4u * (((header >> 24) & 0xFu) + 1u);
  const uint32_t room = HeaderRoom(align);
  const int32_t bucket = BucketForKey(bytes + align + 4u);
  if (bucket < 0) {
    {
      SECTION guard(lock);
      largeBytes -= uint64_t(bytes) + room;
    }
    apFreeAligned(static_cast<char *>(block) - room);
    return;
  }
  char *start = static_cast<char *>(block) - room;
  SECTION guard(lock);
  kvlALLOC_BUCKET &b = buckets[bucket];
  *reinterpret_cast<void **>(start) = b.freeList;
  b.freeList = start;
  b.bytesInUse -= uint64_t(kBlockSizes[bucket]);
}
