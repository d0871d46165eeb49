// Object pools of script classes.
#include "kvl/runtime/memory/kvl_object_pool.h"

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/kvl_class.h"

namespace {
int32_t MaxSize() { return kvlCfgVars::KVL_Runtime_Pools_MaxSize.Get(); }
bool PoolsEnabled() { return kvlCfgVars::KVL_Runtime_Pools_Enabled.Get(); }
}  // namespace

void kvlPoolReportOverflow(int32_t total, int32_t maxSize, const char *poolName) {
  apLOG(apLOG_LEVEL_CRITICAL, "kvl/pools",
        "KVL objects pool overflow: pool '%s' chunks count %d exceeds maximum pool size %d.\n", poolName, total,
        maxSize);
}

kvlOBJECT_POOL::kvlOBJECT_POOL(kvlALLOCATOR *parentAllocator, int64_t size, int64_t align, int32_t initialCount)
    : parent(parentAllocator ? parentAllocator : kvlDefaultAllocator), blockSize(size), blockAlign(align) {
  const int32_t maxSize = MaxSize();
  Reserve(initialCount < maxSize ? initialCount : maxSize);
}

kvlOBJECT_POOL::~kvlOBJECT_POOL() {
  for (void *block : freeList) parent->Free(block);
  freeList.Free();
}

void kvlOBJECT_POOL::Reserve(int32_t count) {
  if (count <= 0) return;
  const int32_t total = inUse + count;
  const int32_t maxSize = MaxSize();
  if (total > maxSize) kvlPoolReportOverflow(total, maxSize, name.CStr());
  freeList.Reserve(total);
  for (int32_t i = 0; i < count; ++i) freeList.Add(parent->Alloc(int32_t(blockSize), int32_t(blockAlign)));
}

void *kvlOBJECT_POOL::Alloc(int32_t, int32_t) {
  // Double: as many new blocks as are in use. A pool emptied with nothing
  // in use (it was made with no block) still gets one.
  if (freeList.IsEmpty()) Reserve(inUse > 0 ? inUse : 1);
  void *block = freeList.Back();
  freeList.RemoveAtFast(freeList.Length() - 1);
  ++inUse;
  return block;
}

void kvlOBJECT_POOL::Free(void *block) {
  if (!block) return;
  freeList.Add(block);
  --inUse;
}

bool kvlClassCreatePool(kvlCLASS *cls, int32_t initialCount) {
  if (!cls) return false;
  const int32_t maxSize = MaxSize();
  const int32_t count = initialCount < maxSize ? initialCount : maxSize;
  if (count <= 0) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/pools",
          "No pool for class '%s': it would start with %d blocks (asked %d, maximum pool size %d)", cls->GetName(),
          count, initialCount, maxSize);
    return false;
  }
  const int64_t size = cls->GetInstanceSize();
  auto *pool = new kvlOBJECT_POOL(kvlDefaultAllocator, size, cls->GetInstanceAlign(), count);
  pool->SetName(dsSTRING::Format("%dB pool for '%s'", int32_t(size), cls->GetName()));
  return kvlClassSetPool(cls, pool);
}

bool kvlClassSetPool(kvlCLASS *cls, kvlOBJECT_POOL *pool) {
  if (!cls || !PoolsEnabled()) {
    delete pool;
    return false;
  }
  kvlALLOCATOR *old = cls->GetPool();
  if (old == pool) return true;
  // Instances living in the old pool would come back to the new one.
  auto *oldPool = dynamic_cast<kvlOBJECT_POOL *>(old);
  if (oldPool && oldPool->GetInUseCount() > 0) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/pools", "Class '%s' keeps its pool: %d of its instances still live in it",
          cls->GetName(), oldPool->GetInUseCount());
    delete pool;
    return false;
  }
  cls->SetPool(pool);
  delete old;
  return true;
}

void kvlClassReleasePool(kvlCLASS *cls) {
  if (!cls || !PoolsEnabled()) return;
  kvlALLOCATOR *pool = cls->GetPool();
  cls->SetPool(nullptr);
  delete pool;
}
