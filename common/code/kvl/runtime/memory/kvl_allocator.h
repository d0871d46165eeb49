// The script allocator interface, the plain heap allocator behind it and the
// one global instance (kvlDefaultAllocator) that script objects, class-owned
// blocks and object pools draw from unless a class has a pool of its own.
#pragma once

#include <atomic>
#include <cstdint>

class kvlCLASS;

/*
 * kvlALLOCATOR
 *
 * Three operations: the deleting destructor, Alloc and Free. A block goes
 * back to the allocator that handed it out; none of them can tell a foreign
 * block from its own.
 */
class kvlALLOCATOR {
public:
  virtual ~kvlALLOCATOR() = default;
  // size usable bytes aligned to alignment (a power of two). Null only for a
  // request the allocator refuses (logged); running out of memory stops the
  // process instead.
  virtual void *Alloc(int32_t size, int32_t alignment) = 0;
  // A null block is ignored.
  virtual void Free(void *block) = 0;
};

/*
 * kvlHEAP_ALLOCATOR
 *
 * Forwards to the engine allocator and writes no header. It counts the
 * blocks it has out, so that the default allocator is never switched while
 * some of them live (they would then be freed into an allocator that reads a
 * header in front of them).
 */
class kvlHEAP_ALLOCATOR final : public kvlALLOCATOR {
public:
  void *Alloc(int32_t size, int32_t alignment) override;
  void Free(void *block) override;

  int64_t GetOutstandingBlocks() const { return outstanding.load(std::memory_order_relaxed); }

private:
  std::atomic<int64_t> outstanding{0};
};

// The allocator of every class without a pool and the parent of the pools.
// Never null: a heap allocator until kvlMemoryInit picks one.
extern kvlALLOCATOR *kvlDefaultAllocator;

// Start-up of the script system: "KVL.Memory.UseDefaultBucketedAllocator"
// true selects the bucketed allocator, false the heap allocator. The choice
// is kept (and logged) when the current default still has blocks out.
void kvlMemoryInit();
// Shutdown of the script system: back to the heap allocator. A bucketed
// allocator that still has blocks out is kept alive (and the leak logged)
// rather than taking its pages from under them.
void kvlMemoryDone();
// Whether the current default is a bucketed allocator.
bool kvlMemoryIsBucketed();

// The allocator of a class's instances: its pool, else the default.
kvlALLOCATOR *kvlClassGetAllocator(const kvlCLASS *cls);
// The memory of one instance of the class, through the class's allocator.
void *kvlClassAllocInstance(const kvlCLASS *cls);
void kvlClassFreeInstance(const kvlCLASS *cls, void *block);
