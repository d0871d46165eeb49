// The heap script allocator, the global default and its selection at the
// script system's start.
#include "kvl/runtime/memory/kvl_allocator.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/memory/kvl_bucketed_allocator.h"

namespace {
// Lives as long as the process: blocks of it may outlive any script system.
kvlHEAP_ALLOCATOR g_heapAllocator;
}  // namespace

kvlALLOCATOR *kvlDefaultAllocator = &g_heapAllocator;

void *kvlHEAP_ALLOCATOR::Alloc(int32_t size, int32_t alignment) {
  void *block = apMallocAligned(size_t(size < 0 ? 0 : size), size_t(alignment < 1 ? 1 : alignment));
  outstanding.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void kvlHEAP_ALLOCATOR::Free(void *block) {
  if (!block) return;
  outstanding.fetch_sub(1, std::memory_order_relaxed);
  apFreeAligned(block);
}

bool kvlMemoryIsBucketed() { return dynamic_cast<kvlBUCKETED_ALLOCATOR *>(kvlDefaultAllocator) != nullptr; }

void kvlMemoryInit() {
  kvlRegisterCfgVars();
  const bool wantBucketed = kvlCfgVars::KVL_Memory_UseDefaultBucketedAllocator.Get();
  if (wantBucketed == kvlMemoryIsBucketed()) return;
  if (wantBucketed) {
    if (g_heapAllocator.GetOutstandingBlocks() != 0) {
      apLOG(apLOG_LEVEL_ERROR, "kvl",
            "Script memory stays on the engine heap: %lld of its blocks are still in use",
            static_cast<long long>(g_heapAllocator.GetOutstandingBlocks()));
      return;
    }
    kvlDefaultAllocator = new kvlBUCKETED_ALLOCATOR;
    return;
  }
  // A bucketed allocator kept from an earlier run (it still had blocks out).
  kvlMemoryDone();
}

void kvlMemoryDone() {
  auto *bucketed = dynamic_cast<kvlBUCKETED_ALLOCATOR *>(kvlDefaultAllocator);
  if (!bucketed) return;
  const uint64_t inUse = bucketed->ComputeInUse();
  if (inUse != 0) {
    apLOG(apLOG_LEVEL_ERROR, "kvl",
          "Script allocator kept alive at shutdown: %llu bytes of script memory were not released",
          static_cast<unsigned long long>(inUse));
    return;
  }
  kvlDefaultAllocator = &g_heapAllocator;
  delete bucketed;
}

kvlALLOCATOR *kvlClassGetAllocator(const kvlCLASS *cls) {
  kvlALLOCATOR *pool = cls ? cls->GetPool() : nullptr;
  return pool ? pool : kvlDefaultAllocator;
}

void *kvlClassAllocInstance(const kvlCLASS *cls) {
  return kvlClassGetAllocator(cls)->Alloc(int32_t(cls->GetInstanceSize()), int32_t(cls->GetInstanceAlign()));
}

void kvlClassFreeInstance(const kvlCLASS *cls, void *block) { kvlClassGetAllocator(cls)->Free(block); }
