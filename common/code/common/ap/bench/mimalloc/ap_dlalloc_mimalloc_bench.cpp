// The allocator benchmarks' mimalloc peer. Linking mimalloc replaces malloc
// for the whole program, so it runs alone, apart from the glibc peers.
#include <mimalloc.h>

#include "../ap_dlalloc_bench_workload.h"

namespace {

struct MIMALLOC {
  static void *Alloc(size_t n) { return mi_malloc(n); }
  static void Free(void *p) { mi_free(p); }
};

apBENCH_ALLOCATOR(mimalloc, MIMALLOC);

}  // namespace
