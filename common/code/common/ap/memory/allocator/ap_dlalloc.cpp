// The engine allocator over the heap spaces: one recursive lock entered once
// per outermost call of a thread, per-heap byte counters, the one-call heap
// selector, the out-of-memory stop, the global operator new and delete, and
// the fatal-error and assertion entries.
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ap/memory/allocator/ap_heap_space.h"
#include "platform/os/plat_os.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Global state
// ---------------------------------------------------------------------------

static osCRITICAL_SECTION s_memLock;
static volatile int32_t s_memLockState;

static apHEAP_SPACE *s_extraHeap;
static bool s_extraHeapTried;

// In-use bytes of heap -1 and heap 0, updated under the lock.
static int64_t s_usedGlobal;
static int64_t s_usedExtra;

static volatile int32_t s_outOfMemory;
static volatile uint64_t s_lastFootprint;
static volatile uint64_t s_lastFree;
static uint64_t s_lastTrimmed;
static bool s_memFlag;

// ---------------------------------------------------------------------------
// Lock
// ---------------------------------------------------------------------------

osCRITICAL_SECTION *apMemLock() {
  // Created on first use so that static constructors may allocate before the
  // program's entry point; never deleted, so that exit code may allocate too.
  if (apOnceBegin(&s_memLockState)) {
    osInitCriticalSection(&s_memLock);
    apOnceEnd(&s_memLockState);
  }
  return &s_memLock;
}

void apMemLockEnter() {
  apTHREAD_DATA *td = apGetThreadData();
  if (td->memLockDepth == 0) osEnterCriticalSection(apMemLock());
  ++td->memLockDepth;
}

void apMemLockLeave() {
  apTHREAD_DATA *td = apGetThreadData();
  if (td->memLockDepth == 1) osLeaveCriticalSection(&s_memLock);
  --td->memLockDepth;
}

// ---------------------------------------------------------------------------
// Heap selection
// ---------------------------------------------------------------------------

apHEAP_SPACE *apGetThreadHeap() {
  apTHREAD_DATA *td = apGetThreadData();
  const int32_t selector = td->heapSelector;
  if (selector < 0) return nullptr;
  if (!s_extraHeapTried) {
    // Tried once only, also when it fails: the extra heap then stays null and
    // its calls fall back to the global space.
    s_extraHeapTried = true;
    s_extraHeap = apCreateSpace(0, 0);
    if (s_extraHeap) apSpaceMarkFirstSegmentMapped(s_extraHeap);
  }
  td->heapSelector = -1;
  return selector == apHEAP_EXTRA ? s_extraHeap : nullptr;
}

void apSetThreadHeap(int32_t heapIndex) { apGetThreadData()->heapSelector = heapIndex; }
void apResetThreadHeap() { apGetThreadData()->heapSelector = -1; }
int32_t apGetThreadHeapIndex() { return apGetThreadData()->heapSelector; }

// ---------------------------------------------------------------------------
// Accounting
// ---------------------------------------------------------------------------

size_t apMemBlockSize(const void *block) {
  if (!block) return 0;
  const uint32_t head = static_cast<uint32_t>(apSpaceChunkHead(block));
  return static_cast<size_t>(head & ~uint32_t{3}) - 8;
}

static int64_t *Counter(int32_t heapIndex) {
  if (heapIndex == apHEAP_GLOBAL) return &s_usedGlobal;
  if (heapIndex == apHEAP_EXTRA) return &s_usedExtra;
  return nullptr;
}

void apMemAddUsed(int32_t heapIndex, const void *block) {
  int64_t *counter = Counter(heapIndex);
  if (block && counter) *counter += static_cast<int64_t>(apMemBlockSize(block));
}

void apMemSubUsed(int32_t heapIndex, const void *block) {
  int64_t *counter = Counter(heapIndex);
  if (block && counter) *counter -= static_cast<int64_t>(apMemBlockSize(block));
}

// ---------------------------------------------------------------------------
// Lock-free forms
// ---------------------------------------------------------------------------
// These are also the bodies of the locked forms, which add the lock and turn a
// null result into the out-of-memory stop.

void *apMallocNoLock(size_t size) {
  const int32_t index = apGetThreadHeapIndex();
  apHEAP_SPACE *heap = apGetThreadHeap();
  void *block = apSpaceMalloc(heap, size ? size : 1);
  apMemAddUsed(index, block);
  return block;
}

void *apMallocAlignedNoLock(size_t size, size_t alignment) {
  const int32_t index = apGetThreadHeapIndex();
  apHEAP_SPACE *heap = apGetThreadHeap();
  void *block = apSpaceMemalign(heap, alignment, size ? size : 1);
  apMemAddUsed(index, block);
  return block;
}

void *apCallocNoLock(size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  void *block = apMallocNoLock(bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}

void apFreeNoLock(void *block) {
  if (!block) return;
  const int32_t index = apGetThreadHeapIndex();
  apMemSubUsed(index, block);
  apSpaceFree(apGetThreadHeap(), block);
}

void apFreeAlignedNoLock(void *block) { apFreeNoLock(block); }

void *apReallocAlignedNoLock(void *block, size_t size, size_t alignment) {
  if (!block) return apMallocAlignedNoLock(size, alignment);
  if (size == 0) {
    apFreeNoLock(block);
    return nullptr;
  }
  const int32_t index = apGetThreadHeapIndex();
  apMemSubUsed(index, block);
  void *result = apSpaceRealloc(apGetThreadHeap(), block, size, alignment);
  // A failed resize leaves the old block in place and still counted.
  apMemAddUsed(index, result ? result : block);
  return result;
}

void *apReallocNoLock(void *block, size_t size) { return apReallocAlignedNoLock(block, size, 16); }

// ---------------------------------------------------------------------------
// Locked entries
// ---------------------------------------------------------------------------

namespace {
// One level of the allocator lock for the lifetime of a call.
struct MemLockScope {
  MemLockScope() { apMemLockEnter(); }
  ~MemLockScope() { apMemLockLeave(); }
};
}  // namespace

[[noreturn]] static void StopOutOfMemory(size_t size) {
  apAtomicExchange(&s_outOfMemory, 1);
  apOnOutOfMemory(size);
}

void *apMalloc(size_t size, const char *, int, const char *) {
  void *block;
  {
    MemLockScope lock;
    block = apMallocNoLock(size);
  }
  if (!block) StopOutOfMemory(size);
  return block;
}

void *apMallocDbg(size_t size, const char *tag, const char *file, int line) { return apMalloc(size, file, line, tag); }
void *apMallocArrayDbg(size_t size, const char *tag, const char *file, int line) {
  return apMalloc(size, file, line, tag);
}

void *apMallocAligned(size_t size, size_t alignment, const char *, int, const char *) {
  void *block;
  {
    MemLockScope lock;
    block = apMallocAlignedNoLock(size, alignment);
  }
  if (!block) StopOutOfMemory(size);
  return block;
}

void *apCalloc(size_t count, size_t size, const char *, int) {
  size_t bytes;
  // A product that wraps would hand out a small block for a huge request:
  // treat it as the request it is, one no heap can satisfy.
  if (__builtin_mul_overflow(count, size, &bytes)) StopOutOfMemory(~size_t{0});
  void *block;
  {
    MemLockScope lock;
    block = apMallocNoLock(bytes);
  }
  if (!block) StopOutOfMemory(bytes);
  std::memset(block, 0, bytes);
  return block;
}

void *apReallocAligned(void *block, size_t size, size_t alignment, const char *, int) {
  if (!block) return apMallocAligned(size, alignment);
  if (size == 0) {
    apFreeAligned(block);
    return nullptr;
  }
  void *result;
  {
    MemLockScope lock;
    result = apReallocAlignedNoLock(block, size, alignment);
  }
  if (!result) StopOutOfMemory(size);
  return result;
}

void *apRealloc(void *block, size_t size, const char *file, int line) {
  if (!block) return apMalloc(size, file, line, nullptr);
  return apReallocAligned(block, size, 16, file, line);
}

void apFree(void *block) {
  if (!block) return;
  MemLockScope lock;
  apFreeNoLock(block);
}

void apFreeAligned(void *block) { apFree(block); }
void apFreeDbg(void *block, const char *, const char *, int) { apFree(block); }
void apFreeArrayDbg(void *block, const char *, const char *, int) { apFree(block); }

char *apStrDup(const char *text) {
  if (!text) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  char *copy = static_cast<char *>(apMalloc(bytes));
  std::memcpy(copy, text, bytes);
  return copy;
}

// ---------------------------------------------------------------------------
// Statistics and checks
// ---------------------------------------------------------------------------

int64_t apMemGetUsed(int32_t heapIndex) {
  switch (heapIndex) {
    case apHEAP_GLOBAL: return s_usedGlobal;
    case apHEAP_EXTRA: return s_extraHeap ? s_usedExtra : 0;
    case apHEAP_BOTH: return s_usedGlobal + (s_extraHeap ? s_usedExtra : 0);
    default: return 0;
  }
}

// Sums f over the heaps an index names.
template <typename F>
static uint64_t SumHeaps(int32_t heapIndex, F f) {
  uint64_t total = 0;
  if (heapIndex == apHEAP_GLOBAL || heapIndex == apHEAP_BOTH) total += f(nullptr);
  if ((heapIndex == apHEAP_EXTRA || heapIndex == apHEAP_BOTH) && s_extraHeap) total += f(s_extraHeap);
  return total;
}

uint64_t apMemGetSystemBytes(int32_t heapIndex) {
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceSystemBytes(s); });
}

uint64_t apMemGetFootprint(int32_t heapIndex) {
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceFootprint(s); });
}

uint64_t apMemGetFree(int32_t heapIndex) {
  MemLockScope lock;
  return SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return apSpaceInfo(s).fordblks; });
}

uint64_t apMemTrim(int32_t heapIndex) {
  MemLockScope lock;
  s_lastTrimmed = SumHeaps(heapIndex, [](apHEAP_SPACE *s) { return uint64_t{apSpaceTrim(s, 0)}; });
  return s_lastTrimmed;
}

void apMemUpdateStats() {
  s_lastFootprint = apMemGetFootprint(apHEAP_BOTH);
  s_lastFree = apMemGetFree(apHEAP_BOTH);
}

uint64_t apMemGetLastFootprint() { return s_lastFootprint; }
uint64_t apMemGetLastFree() { return s_lastFree; }

bool apMemIsValidBlock(const void *block) {
  if (!block) return false;
  const uintptr_t least = apSpaceLeastAddress(nullptr);
  const uintptr_t chunk = reinterpret_cast<uintptr_t>(block) - 16;
  if (least == 0 || chunk < least) return false;
  const uint64_t head = apSpaceChunkHead(block);
  if (!(head & 2)) return false;
  if (apSpaceIsMappedBlock(block)) return true;
  const uint64_t size = head & ~uint64_t{7};
  const uint64_t nextHead = *reinterpret_cast<const uint64_t *>(chunk + size + 8);
  return (nextHead & 1) != 0;
}

bool apMemIsMappedBlock(const void *block) { return block && apSpaceIsMappedBlock(block); }

void apMemCheck(bool full) { apSpaceCheckState(nullptr, full); }

void apMemCheckFull() {
  MemLockScope lock;
  apSpaceCheckState(nullptr, true);
}

void apMemCheckQuick() {
  MemLockScope lock;
  apSpaceCheckState(nullptr, false);
}

void apMemWalkUsed(void *context, void (*callback)(void *, void *, uint32_t, void *)) {
  MemLockScope lock;
  if (s_extraHeap) apSpaceWalkUsed(s_extraHeap, context, callback);
  apSpaceWalkUsed(nullptr, context, callback);
}

void apMemWalkAll(void *context, void (*callback)(void *, void *, uint32_t, int)) {
  MemLockScope lock;
  if (s_extraHeap) apSpaceWalkAll(s_extraHeap, context, callback);
  apSpaceWalkAll(nullptr, context, callback);
}

uint64_t apMemSumProcessHeaps() {
  // The C run-time heap is the only system heap beside ours on this platform:
  // its ordinary and mapped in-use bytes.
  struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

void apMemSetFlag(bool value) { s_memFlag = value; }
bool apMemGetFlag() { return s_memFlag; }
int32_t apMemOutOfMemoryFlag() { return s_outOfMemory; }

// ---------------------------------------------------------------------------
// Out of memory
// ---------------------------------------------------------------------------

// Page-file usage stands for committed memory here: the process's virtual and
// peak virtual size from /proc, 0 when they cannot be read.
static void ReadProcessMemory(uint64_t *usage, uint64_t *peak) {
  *usage = 0;
  *peak = 0;
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof(line), f)) {
    unsigned long long kb;
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) *usage = kb * 1024;
    if (std::sscanf(line, "VmPeak: %llu kB", &kb) == 1) *peak = kb * 1024;
  }
  std::fclose(f);
}

void apOnOutOfMemory(size_t requestedSize) {
  const uint64_t footprint = apSpaceFootprint(nullptr) + (s_extraHeap ? apSpaceFootprint(s_extraHeap) : 0);
  s_lastFootprint = footprint;
  uint64_t freeBytes;
  {
    MemLockScope lock;
    freeBytes = apSpaceInfo(nullptr).fordblks + (s_extraHeap ? apSpaceInfo(s_extraHeap).fordblks : 0);
  }
  s_lastFree = freeBytes;
  uint64_t pageFile, peakPageFile;
  ReadProcessMemory(&pageFile, &peakPageFile);

  // Kept in this frame so that the crash dump of the stopping thread holds
  // the figures.
  volatile uint64_t record[6] = {footprint, freeBytes, requestedSize, pageFile, peakPageFile, 0};
  volatile apSPACE_INFO info = apSpaceInfo(nullptr);
  (void)record;
  (void)info;

  char text[160];
  int n = std::snprintf(text, sizeof(text), "Out of memory: %llu bytes requested, footprint %llu, free %llu\n",
                        static_cast<unsigned long long>(requestedSize), static_cast<unsigned long long>(footprint),
                        static_cast<unsigned long long>(freeBytes));
  if (n > 0) std::fwrite(text, 1, static_cast<size_t>(n), stderr);
  apCrashStop(42);
}

// ---------------------------------------------------------------------------
// Fatal errors and assertions
// ---------------------------------------------------------------------------

void apSplitLocation(const char *location, const char **condition, const char **file, int *line) {
  if (!location) location = "\0\0";
  const char *cond = location;
  const char *path = cond + std::strlen(cond) + 1;
  const char *lineText = path + std::strlen(path) + 1;
  *condition = cond;
  *file = path;
  *line = static_cast<int>(std::strtol(lineText, nullptr, 10));
}

constexpr size_t kFatalMessageSize = 2048;

// Formats into the buffer (truncating) and appends the fatal context lines,
// keeping the message within the buffer.
static void FormatFatalMessage(char *buffer, const char *format, va_list args) {
  buffer[0] = '\0';
  if (format && std::vsnprintf(buffer, kFatalMessageSize, format, args) < 0) buffer[0] = '\0';
  size_t length = std::strlen(buffer);
  apGetFatalContextText(buffer, length, kFatalMessageSize);
}

void apFatalError(const char *location, const char *format, ...) {
  char message[kFatalMessageSize];
  va_list args;
  va_start(args, format);
  FormatFatalMessage(message, format, args);
  va_end(args);
  apLogText(apLOG_LEVEL_CRITICAL, "fatal errors", message);
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apFatalPath(condition, file, line, message);
}

void apFatalErrorText(const char *location, const char *message) {
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apFatalPath(condition, file, line, message);
}

static void AssertWithMessage(const char *location, const char *message) {
  const char *condition, *file;
  int line;
  apSplitLocation(location, &condition, &file, &line);
  apAssertPath(condition, file, line, message);
}

void apAssertFailedV(const char *location, const char *format, va_list args) {
  if (!format) {
    AssertWithMessage(location, nullptr);
    return;
  }
  char message[kFatalMessageSize];
  FormatFatalMessage(message, format, args);
  AssertWithMessage(location, message);
}

void apAssertFailed(const char *location) { AssertWithMessage(location, nullptr); }

void apAssertFailedMsg(const char *location, const char *format, ...) {
  va_list args;
  va_start(args, format);
  apAssertFailedV(location, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// User and output messages
// ---------------------------------------------------------------------------

static apTEXT_HOOK s_messageHook;
static apTEXT_HOOK s_outputHook;
static platMUTEX *TextLock() {
  static platMUTEX *const lock = new (std::malloc(sizeof(platMUTEX))) platMUTEX();
  return lock;
}
static char s_textBuffer[4096];

void apSetMessageHook(apTEXT_HOOK hook) { s_messageHook = hook; }
void apSetOutputHook(apTEXT_HOOK hook) { s_outputHook = hook; }
apTEXT_HOOK apGetOutputHook() { return s_outputHook; }

void apUserMessage(const char *format, ...) {
  if (apConfigBool("Debug.AutomationMode", false)) return;
  if (!format) return;
  platMUTEX *lock = TextLock();
  lock->Lock();
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(s_textBuffer, sizeof(s_textBuffer), format, args) < 0) s_textBuffer[0] = '\0';
  va_end(args);
  if (s_messageHook) s_messageHook(s_textBuffer);
  lock->Unlock();
}

int apOutput(const char *format, ...) {
  if (!format) return 0;
  platMUTEX *lock = TextLock();
  lock->Lock();
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(s_textBuffer, sizeof(s_textBuffer), format, args) < 0)
    s_textBuffer[sizeof(s_textBuffer) - 1] = '\0';
  va_end(args);
  int length = static_cast<int>(std::strlen(s_textBuffer));
  if (s_outputHook) {
    s_outputHook(s_textBuffer);
  } else {
    std::fputs(s_textBuffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  lock->Unlock();
  return length;
}

// ---------------------------------------------------------------------------
// C run-time heap helpers
// ---------------------------------------------------------------------------

void *apSysMalloc(size_t size) { return std::malloc(size); }
void apSysFree(void *block) { std::free(block); }
void *apSysCalloc(size_t count) { return std::calloc(count, 1); }
void *apSysRealloc(void *block, size_t size) { return std::realloc(block, size); }

static void **SysHeader(void *block) { return static_cast<void **>(block) - 2; }

static void *AlignInside(void *base, size_t alignment) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(base) + 2 * sizeof(void *);
  const uintptr_t a = alignment ? alignment : 1;
  return reinterpret_cast<void *>((raw + a - 1) / a * a);
}

void *apSysMallocAligned(size_t size, size_t alignment) {
  if (alignment < 16) alignment = 16;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  size_t total;
  if (__builtin_add_overflow(size, alignment + 15, &total)) return nullptr;
  void *base = std::malloc(total);
  if (!base) return nullptr;
  void *block = AlignInside(base, alignment);
  SysHeader(block)[0] = base;
  SysHeader(block)[1] = reinterpret_cast<void *>(size);
  return block;
}

void apSysFreeAligned(void *block) {
  if (block) std::free(SysHeader(block)[0]);
}

void *apSysReallocAligned(void *block, size_t size, size_t alignment) {
  if (!block) return apSysMallocAligned(size, alignment);
  // A fresh aligned block and a copy: the alignment offset inside a moved C
  // run-time block would differ anyway. Null leaves the old block whole.
  void *moved = apSysMallocAligned(size, alignment);
  if (!moved) return nullptr;
  const size_t oldSize = reinterpret_cast<size_t>(SysHeader(block)[1]);
  std::memcpy(moved, block, oldSize < size ? oldSize : size);
  apSysFreeAligned(block);
  return moved;
}

// ---------------------------------------------------------------------------
// Scratch record
// ---------------------------------------------------------------------------

void apScratchInit(apSCRATCH *scratch) { scratch->buffer = apMalloc(apSCRATCH_SIZE); }

void apScratchFree(apSCRATCH *scratch) {
  apFree(scratch->buffer);
  scratch->buffer = nullptr;
}

bool apScratchTryClaim(apSCRATCH *scratch, int32_t id) {
  if (apAtomicCompareExchange(&scratch->owner, id, -1) != -1) return false;
  if (!scratch->buffer) scratch->buffer = apMalloc(apSCRATCH_SIZE);
  return true;
}

apSCRATCH *apGetScratch() {
  static apSCRATCH scratch = {nullptr, -1};
  return &scratch;
}

// ---------------------------------------------------------------------------
// Global operator new and delete
// ---------------------------------------------------------------------------
// Kept in this file so that any program that allocates links them. Sanitizer
// builds leave them to the sanitizer runtime, which must see every allocation
// to find overruns and leaks.

#ifndef QDM_SANITIZE

// Source path reported by operator new, as the allocator's own file.
static const char *const kAllocatorFile = __FILE__;

void *operator new(size_t size) { return apMalloc(size, kAllocatorFile, 366, "operator new"); }
void *operator new[](size_t size) { return apMalloc(size, kAllocatorFile, 378, "operator new[]"); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return apMalloc(size, kAllocatorFile, 366, "operator new");
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return apMalloc(size, kAllocatorFile, 378, "operator new[]");
}
void *operator new(size_t size, std::align_val_t alignment) {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new[](size_t size, std::align_val_t alignment) {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return apMallocAligned(size, static_cast<size_t>(alignment), kAllocatorFile, 372, "operator new");
}

void operator delete(void *block) noexcept { apFree(block); }
void operator delete[](void *block) noexcept { apFree(block); }
void operator delete(void *block, size_t) noexcept { apFree(block); }
void operator delete[](void *block, size_t) noexcept { apFree(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete(void *block, std::align_val_t) noexcept { apFree(block); }
void operator delete[](void *block, std::align_val_t) noexcept { apFree(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { apFree(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { apFree(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { apFree(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { apFree(block); }

#endif
