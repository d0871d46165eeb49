// The crash handler's own work allocates nothing: this test program replaces
// the C library's allocation functions with ones that end the process when
// called while a crash is being handled. A crash inside the allocator (heap
// corruption found by malloc, say) holds the allocator's lock, and any
// allocation in the handler would then wait for ever.
//
// Sanitizer builds bring their own allocator, so the replacement is left out
// there.
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"

#include "testing/test_temp_dir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

std::atomic<bool> g_forbidden{false};

[[noreturn]] void AllocationForbidden(const char *what) {
  static const char kText[] = "allocation inside the crash handler: ";
  ssize_t ignored = write(2, kText, sizeof(kText) - 1);
  ignored = write(2, what, std::strlen(what));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(66);
}

// dlsym may itself allocate before the real functions are known: those few
// blocks come from here and are never given back.
alignas(16) char g_bootstrap[8192];
size_t g_bootstrapUsed = 0;

void *Bootstrap(size_t size) {
  size = (size + 15) & ~size_t{15};
  if (g_bootstrapUsed + size > sizeof(g_bootstrap)) return nullptr;
  void *block = g_bootstrap + g_bootstrapUsed;
  g_bootstrapUsed += size;
  return block;
}

bool IsBootstrap(void *block) {
  return block >= static_cast<void *>(g_bootstrap) && block < static_cast<void *>(g_bootstrap + sizeof(g_bootstrap));
}

struct REAL {
  void *(*malloc)(size_t);
  void *(*calloc)(size_t, size_t);
  void *(*realloc)(void *, size_t);
  void (*free)(void *);
  int (*posixMemalign)(void **, size_t, size_t);
  void *(*alignedAlloc)(size_t, size_t);
};
REAL g_real;
bool g_resolving = false;

void Resolve() {
  if (g_real.free || g_resolving) return;
  g_resolving = true;
  g_real.malloc = reinterpret_cast<void *(*)(size_t)>(dlsym(RTLD_NEXT, "malloc"));
  g_real.calloc = reinterpret_cast<void *(*)(size_t, size_t)>(dlsym(RTLD_NEXT, "calloc"));
  g_real.realloc = reinterpret_cast<void *(*)(void *, size_t)>(dlsym(RTLD_NEXT, "realloc"));
  g_real.posixMemalign = reinterpret_cast<int (*)(void **, size_t, size_t)>(dlsym(RTLD_NEXT, "posix_memalign"));
  g_real.alignedAlloc = reinterpret_cast<void *(*)(size_t, size_t)>(dlsym(RTLD_NEXT, "aligned_alloc"));
  g_real.free = reinterpret_cast<void (*)(void *)>(dlsym(RTLD_NEXT, "free"));
  g_resolving = false;
}

}  // namespace

extern "C" {

void *malloc(size_t size) {
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("malloc");
  Resolve();
  return g_real.malloc ? g_real.malloc(size) : Bootstrap(size);
}

void *calloc(size_t count, size_t size) {
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("calloc");
  Resolve();
  return g_real.calloc ? g_real.calloc(count, size) : Bootstrap(count * size);
}

void *realloc(void *block, size_t size) {
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("realloc");
  Resolve();
  return g_real.realloc(block, size);
}

void free(void *block) {
  if (!block || IsBootstrap(block)) return;
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("free");
  Resolve();
  g_real.free(block);
}

int posix_memalign(void **out, size_t alignment, size_t size) {
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("posix_memalign");
  Resolve();
  return g_real.posixMemalign(out, alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
  if (g_forbidden.load(std::memory_order_relaxed)) AllocationForbidden("aligned_alloc");
  Resolve();
  return g_real.alignedAlloc(alignment, size);
}

}  // extern "C"

namespace {

char g_allocDumpPath[512];

void WriteDumpWithoutAllocating(platCRASH_CONTEXT *context) {
  int32_t error = 0;
  bool ok = platWriteCrashDump(g_allocDumpPath, *context, "comment", &error);
  g_forbidden.store(false);
  _exit(ok ? 77 : 78);
}

}  // namespace

extern "C" __attribute__((noinline)) void platTestFaultWithAllocationForbidden() {
  g_forbidden.store(true);
  volatile int *volatile zero = nullptr;
  *zero = 1;
}

TEST(PlatCrashAllocation, TheHandlerCapturesAndWritesTheDumpWithoutAllocating) {
  GTEST_FLAG_SET(death_test_style, "fast");
  qdmtest::TempDir dir;
  std::snprintf(g_allocDumpPath, sizeof(g_allocDumpPath), "%s", dir.File("CrashDump.dmp").c_str());
  // Everything from the fault on is forbidden: the walk of the stack, the
  // symbols, the thread and module lists, the formatting and the writes.
  EXPECT_EXIT(
      {
        platCrashInstall(WriteDumpWithoutAllocating);
        platTestFaultWithAllocationForbidden();
      },
      ::testing::ExitedWithCode(77), "");
  platCRASH_DUMP dump;
  std::string error;
  ASSERT_TRUE(platReadCrashDump(g_allocDumpPath, &dump, &error)) << error;
  EXPECT_TRUE(dump.complete);
  ASSERT_FALSE(dump.frames.empty());
  EXPECT_EQ(dump.frames[0].function, "platTestFaultWithAllocationForbidden");
  EXPECT_FALSE(dump.threads.empty());
  EXPECT_FALSE(dump.modules.empty());
}

#endif
