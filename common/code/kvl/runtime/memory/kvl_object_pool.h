// kvlOBJECT_POOL: a free-list pool of fixed-size blocks put in the place of a
// script class's allocator, and the helpers with which a module's start-up
// attaches one to a class and its teardown removes it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/memory/kvl_allocator.h"

/*
 * kvlOBJECT_POOL
 *
 * Owns the blocks on its free list; blocks handed out belong to the objects
 * living in them until they come back. Memory only grows: Free keeps the
 * block, and an empty free list doubles the pool. "KVL.Runtime.Pools.MaxSize"
 * bounds the first reservation and is the size above which growth is
 * reported at critical level; it is not a hard limit. No lock: pools are
 * used on the thread that runs scripts; the parent guards itself.
 */
class kvlOBJECT_POOL final : public kvlALLOCATOR {
public:
  // Reserves min(initialCount, MaxSize) blocks. The name starts empty.
  kvlOBJECT_POOL(kvlALLOCATOR *parent, int64_t blockSize, int64_t blockAlign, int32_t initialCount);
  // Returns every block on the free list to the parent.
  ~kvlOBJECT_POOL() override;
  kvlOBJECT_POOL(const kvlOBJECT_POOL &) = delete;
  kvlOBJECT_POOL &operator=(const kvlOBJECT_POOL &) = delete;

  // The arguments are ignored: every block has the pool's size and alignment.
  void *Alloc(int32_t size, int32_t alignment) override;
  void Free(void *block) override;
  // Adds count new blocks from the parent to the free list.
  void Reserve(int32_t count);

  // Reading
  int64_t GetBlockSize() const { return blockSize; }
  int64_t GetBlockAlign() const { return blockAlign; }
  int32_t GetInUseCount() const { return inUse; }
  int32_t GetFreeCount() const { return freeList.Length(); }
  // Blocks the pool owns: in use plus free.
  int32_t GetOwnedCount() const { return inUse + freeList.Length(); }
  const dsSTRING &GetName() const { return name; }
  void SetName(const dsSTRING &poolName) { name = poolName; }

private:
  kvlALLOCATOR *parent;
  int64_t blockSize;
  int64_t blockAlign;
  dsARRAY<void *> freeList;  // the last one goes out first
  int32_t inUse = 0;
  dsSTRING name;
};

// Logs "KVL objects pool overflow: pool '%s' chunks count %d exceeds maximum
// pool size %d." on "kvl/pools" at critical level.
void kvlPoolReportOverflow(int32_t total, int32_t maxSize, const char *poolName);

// A pool for the class's instances (size and alignment from the class,
// parent kvlDefaultAllocator, initialCount clamped to MaxSize, named "%dB
// pool for '%s'"), attached as kvlClassSetPool does. A pool that would start
// with no block (a count of 0 or below, or MaxSize 0) is refused: logged,
// the class keeps its allocator, false returned.
bool kvlClassCreatePool(kvlCLASS *cls, int32_t initialCount);
// With "KVL.Runtime.Pools.Enabled" the class's allocator becomes the pool,
// which the class then owns (a pool it had before is destroyed; one with
// instances still in it is kept and the new pool refused); otherwise
// the pool is destroyed and the class keeps its allocator. True when attached.
bool kvlClassSetPool(kvlCLASS *cls, kvlOBJECT_POOL *pool);
// With pools enabled: destroys the class's pool and puts the class back on
// kvlDefaultAllocator. Every instance must have been freed. Otherwise nothing.
void kvlClassReleasePool(kvlCLASS *cls);
