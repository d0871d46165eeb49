// kvlBUCKETED_ALLOCATOR: the script allocator that serves small blocks from
// five size classes carved out of 64 KiB system pages, and larger ones from
// the engine allocator.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/ds/ds_array.h"
#include "kvl/runtime/memory/kvl_allocator.h"

// One 64 KiB region a bucket took from the system.
struct kvlALLOC_PAGE {
  void *base;
  int32_t size;       // 65,536
  int32_t alignment;  // the block size rounded up to a power of two
  int64_t offset;     // 0: the region starts at base
};

// One size class: a free list threaded through the free blocks themselves.
struct kvlALLOC_BUCKET {
  void *freeList;  // first 8 bytes of a free block: the next free block
  dsARRAY<kvlALLOC_PAGE> pages;
  uint64_t bytesInUse;     // block size x blocks handed out
  uint64_t bytesReserved;  // 65,536 x pages
};

/*
 * kvlALLOC_LOCK
 *
 * The bucketed allocator's lock: a thread that holds it may take it again
 * (the depth counts its levels; only the outermost level takes and releases
 * the lock). The owner is read without the lock only by the thread that may
 * be it, so a relaxed load tells a thread whether it holds the lock.
 */
class kvlALLOC_LOCK {
public:
  void Enter();
  void Leave();

private:
  std::mutex mutex;
  std::atomic<const void *> owner{nullptr};  // a token of the holding thread
  int32_t depth = 0;
};

/*
 * kvlBUCKETED_ALLOCATOR
 *
 * Every block it returns has a 32-bit header word just in front of it:
 *   bits 0-23   size / 4 (the size rounded up to a multiple of 4)
 *   bits 24-27  alignment / 4 - 1 (alignments 4 to 64)
 *   bits 28-31  0, except bit 28 for a block whose alignment is above 64:
 *               then bits 24-27 hold log2 of the alignment, and the block
 *               always comes from the engine allocator.
 * Free finds the size class from the header alone. The key of a request is
 * size + alignment + 4; keys up to 512 go to the buckets 128, 192, 256, 320
 * and 512, larger ones (and every over-aligned block) to the engine
 * allocator. Blocks start on 64-byte boundaries inside a page, and the
 * returned pointer lies `room` bytes (the alignment) after the block start,
 * so every alignment up to 64 is met and the header fits in front.
 *
 * Pages stay with the allocator until it is destroyed; a freed block is the
 * first one handed out again from its bucket. One re-entrant lock guards the
 * buckets and every counter.
 */
class kvlBUCKETED_ALLOCATOR final : public kvlALLOCATOR {
public:
  static constexpr int32_t kBucketCount = 5;
  static constexpr int32_t kPageSize = 65536;
  static constexpr int32_t kMaxBucketKey = 512;
  static constexpr int32_t kMaxAlignment = 4096;
  static constexpr int32_t kMaxSize = 0xFFFFFF * 4;  // 67,108,860
  static constexpr int32_t kBlockSizes[kBucketCount] = {128, 192, 256, 320, 512};

  // Every bucket starts with one page (327,680 bytes in all).
  kvlBUCKETED_ALLOCATOR();
  ~kvlBUCKETED_ALLOCATOR() override;
  kvlBUCKETED_ALLOCATOR(const kvlBUCKETED_ALLOCATOR &) = delete;
  kvlBUCKETED_ALLOCATOR &operator=(const kvlBUCKETED_ALLOCATOR &) = delete;

  // Sizes round up to a multiple of 4 and alignments below 4 up to 4. A size
  // above kMaxSize, an alignment that is not a power of two or one above
  // kMaxAlignment is refused: logged on "kvl", null returned.
  void *Alloc(int32_t size, int32_t alignment) override;
  void Free(void *block) override;

  // Statistics
  // The totals as the last Alloc refreshed them (before its own request).
  uint64_t GetTotalInUse() const { return totalInUse; }
  uint64_t GetTotalReserved() const { return totalReserved; }
  uint64_t GetLargeBytes() const { return largeBytes; }
  // The same sums taken now.
  uint64_t ComputeInUse() const;
  uint64_t ComputeReserved() const;
  // Bucket i in the order of kBlockSizes.
  const kvlALLOC_BUCKET &GetBucket(int32_t i) const { return buckets[i]; }
  // Bucket index for a key (size + alignment + 4), -1 for a large block.
  static int32_t BucketForKey(uint32_t key);
  // The header word in front of a block Alloc returned.
  static uint32_t ReadHeader(const void *block) { return static_cast<const uint32_t *>(block)[-1]; }

private:
  void AddPage(int32_t bucket);
  void RefreshTotalsLocked();

  class SECTION;
  mutable kvlALLOC_LOCK lock;
  kvlALLOC_BUCKET buckets[kBucketCount];
  uint64_t largeBytes = 0;
  uint64_t totalInUse = 0;
  uint64_t totalReserved = 0;
};
