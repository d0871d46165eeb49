// apMalloc/apFree at 1 and 8 threads, for small (16-256 byte) and medium
// (4-64 KiB) blocks. The peers run the same workload in programs of their own
// (peers/, mimalloc/), apart from this program's operator new.
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include "ap_dlalloc_bench_workload.h"

namespace {

struct OURS {
  static void *Alloc(size_t n) { return apMalloc(n); }
  static void Free(void *p) { apFree(p); }
};

apBENCH_ALLOCATOR(apMalloc, OURS);

}  // namespace
