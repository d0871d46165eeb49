// The allocator benchmarks' glibc peer: malloc/free on the same workload as
// apMalloc, in a program that does not link the engine (nor its operator new).
#include <cstdlib>

#include "../ap_dlalloc_bench_workload.h"

namespace {

struct GLIBC {
  static void *Alloc(size_t n) { return std::malloc(n); }
  static void Free(void *p) { std::free(p); }
};

apBENCH_ALLOCATOR(glibc, GLIBC);

}  // namespace
