// The byte arena and the paged array.
#include "common/ds/ds_pool_helpers.h"

#include <cstring>

#include "common/ds/ds_heap.h"

int32_t dsBYTE_ARENA::Alloc(int32_t n) {
  if (used + n > capacity) {
    int32_t cap = 2 * capacity > used + n ? 2 * capacity : used + n;
    data = static_cast<uint8_t *>(dsHeap::Realloc(data, size_t(cap)));
    capacity = cap;
  }
  int32_t at = used;
  used += n;
  return at;
}

void dsBYTE_ARENA::Free() {
  dsHeap::Free(data);
  data = nullptr;
  capacity = 0;
  used = 0;
}

void dsPAGED_ARRAY::Reserve(int32_t n) {
  int32_t need = (n + kPageElements - 1) / kPageElements;
  if (need <= pageCount) return;
  pages = static_cast<uint64_t **>(dsHeap::Realloc(pages, size_t(need) * sizeof(uint64_t *)));
  for (int32_t p = pageCount; p < need; ++p) {
    pages[p] = static_cast<uint64_t *>(dsHeap::Alloc(kPageElements * sizeof(uint64_t)));
    memset(pages[p], 0, kPageElements * sizeof(uint64_t));
  }
  pageCount = need;
}

void dsPAGED_ARRAY::Free() {
  for (int32_t p = 0; p < pageCount; ++p) dsHeap::Free(pages[p]);
  dsHeap::Free(pages);
  pages = nullptr;
  pageCount = 0;
}
