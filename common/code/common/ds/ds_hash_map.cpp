// The node pool behind every dsHASH_MAP: untyped, so its code exists once.
#include "common/ds/ds_hash_map.h"

#include "common/ds/ds_heap.h"

void *dsHASH_NODE_POOL::Alloc(size_t nodeSize) {
  if (!freeList) {
    if (nodesPerBlock == 0) nodesPerBlock = 16;
    char *block = static_cast<char *>(dsHeap::Alloc(size_t(nodesPerBlock) * nodeSize));
    // Pushed in ascending address order: the block's last node is handed out first.
    for (int32_t i = 0; i < nodesPerBlock; ++i) Release(block + size_t(i) * nodeSize);
    blocks.Add(block);
  }
  void *node = freeList;
  freeList = *static_cast<void **>(node);
  memset(node, 0, nodeSize);
  return node;
}

void dsHASH_NODE_POOL::FreeAll() {
  for (int32_t i = 0; i < blocks.Length(); ++i) dsHeap::Free(blocks[i]);
  blocks.Free();
  freeList = nullptr;
  nodesPerBlock = 0;
}
