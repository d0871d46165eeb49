// The engine allocator: apMalloc and its family over the heap spaces, with
// per-thread caches of free blocks in front of the global space, the
// allocator lock, byte counters and checks, the out-of-memory stop, and the
// fatal-error and assertion entries that hand over to the crash path. Every
// allocation of the process, operator new included, comes through here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct osCRITICAL_SECTION;
struct apHEAP_SPACE;

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------
// None of these return null for a request they cannot satisfy: the process
// stops through apOnOutOfMemory instead. Only apRealloc/apReallocAligned with
// size 0 return null (the block is freed). The debug arguments are ignored.
// Blocks are 16-byte aligned.

void *apMalloc(size_t size, const char *file = nullptr, int line = 0, const char *tag = nullptr);
void *apMallocDbg(size_t size, const char *tag, const char *file, int line);
void *apMallocArrayDbg(size_t size, const char *tag, const char *file, int line);
// Alignment is rounded up to a power of two (at least 32 when above 16).
void *apMallocAligned(size_t size, size_t alignment, const char *file = nullptr, int line = 0,
                      const char *tag = nullptr);
// count x size zeroed bytes; a product that does not fit stops the process
// through the out-of-memory path rather than wrapping to a small block.
void *apCalloc(size_t count, size_t size, const char *file = nullptr, int line = 0);
void *apRealloc(void *block, size_t size, const char *file = nullptr, int line = 0);
void *apReallocAligned(void *block, size_t size, size_t alignment, const char *file = nullptr, int line = 0);
void apFree(void *block);
void apFreeAligned(void *block);
void apFreeDbg(void *block, const char *tag = nullptr, const char *file = nullptr, int line = 0);
void apFreeArrayDbg(void *block, const char *tag = nullptr, const char *file = nullptr, int line = 0);
// Copy of a zero-terminated text in a new block; null gives null.
char *apStrDup(const char *text);

// ---------------------------------------------------------------------------
// Lock and heap selection
// ---------------------------------------------------------------------------

// The allocator's critical section, initialised on first use. apMalloc and
// its family take the heap lock behind it only when a thread's cache misses
// or overflows; apMemLockEnter takes both, for callers that must keep every
// other thread out of the heap spaces (blocks in thread caches stay in-use
// chunks to the spaces meanwhile).
osCRITICAL_SECTION *apMemLock();
// One level of the allocator lock for the calling thread: the locks are
// taken only by the outermost level.
void apMemLockEnter();
void apMemLockLeave();

// Heap indices: -1 the global heap space, 0 the extra heap space, -2 both
// (statistics queries only).
enum : int32_t { apHEAP_BOTH = -2, apHEAP_GLOBAL = -1, apHEAP_EXTRA = 0 };

// Heap space for the calling thread's selector (null for the global space).
// The selector applies to one allocator call: reading it here resets it to -1.
apHEAP_SPACE *apGetThreadHeap();
void apSetThreadHeap(int32_t heapIndex);
void apResetThreadHeap();
int32_t apGetThreadHeapIndex();

// The same operations without the lock and without the out-of-memory stop
// (null on failure), for callers that hold the lock or run alone.
void *apMallocNoLock(size_t size);
void *apCallocNoLock(size_t count, size_t size);
void apFreeNoLock(void *block);
void *apReallocNoLock(void *block, size_t size);
void *apMallocAlignedNoLock(size_t size, size_t alignment);
void apFreeAlignedNoLock(void *block);
void *apReallocAlignedNoLock(void *block, size_t size, size_t alignment);

// ---------------------------------------------------------------------------
// Statistics and checks
// ---------------------------------------------------------------------------

// Bytes a block is accounted for: its chunk size less the 8-byte header.
size_t apMemBlockSize(const void *block);
int64_t apMemGetUsed(int32_t heapIndex);
uint64_t apMemGetSystemBytes(int32_t heapIndex);
uint64_t apMemGetFootprint(int32_t heapIndex);
uint64_t apMemGetFree(int32_t heapIndex);
// Returns memory above the top of the heap space(s) to the system, after the
// calling thread's cache has gone back to the global space.
uint64_t apMemTrim(int32_t heapIndex);
// Gives the blocks the calling thread keeps in its cache back to the global
// space. A thread's cache is also emptied when the thread ends.
void apMemFlushThreadCache();
// Whether an in-use chunk of the global space (as a walk reports it) is a
// block kept in some thread's cache rather than one handed out.
bool apMemIsCachedBlock(const void *block);
// Refreshes the two statistics words below.
void apMemUpdateStats();
uint64_t apMemGetLastFootprint();
uint64_t apMemGetLastFree();
void apMemAddUsed(int32_t heapIndex, const void *block);
void apMemSubUsed(int32_t heapIndex, const void *block);
bool apMemIsValidBlock(const void *block);
bool apMemIsMappedBlock(const void *block);
// Consistency check of the global space; the full form walks every chunk.
// A failed check stops the process.
void apMemCheck(bool full);
void apMemCheckFull();
void apMemCheckQuick();
// Walks of both heaps, the extra heap first, then the global space (see
// apSpaceWalkUsed and apSpaceWalkAll); blocks kept in thread caches show as
// in use, as they do in apMemGetFree. Taken under the allocator lock: the
// callbacks must not allocate from another thread's point of view, but may on
// their own thread.
void apMemWalkUsed(void *context, void (*callback)(void *context, void *block, uint32_t size, void *sameBlock));
void apMemWalkAll(void *context, void (*callback)(void *context, void *address, uint32_t size, int kind));
// Bytes in use in the C run-time heap (the system heaps beside ours).
uint64_t apMemSumProcessHeaps();
void apMemSetFlag(bool value);
bool apMemGetFlag();
// Set to 1 just before the out-of-memory stop; never cleared.
int32_t apMemOutOfMemoryFlag();

// Gathers memory statistics into the stopping thread's stack frame and stops
// the process. Also called by the virtual-memory wrappers when the system
// refuses memory.
[[noreturn]] void apOnOutOfMemory(size_t requestedSize);

// ---------------------------------------------------------------------------
// Fatal errors and assertions
// ---------------------------------------------------------------------------

// A packed location is three zero-terminated texts one after the other: the
// condition (empty for fatal errors), the source file and the line in decimal.
#define apLOCATION_LINE_TEXT2(line) #line
#define apLOCATION_LINE_TEXT(line) apLOCATION_LINE_TEXT2(line)
#define apLOCATION(condition) condition "\0" __FILE__ "\0" apLOCATION_LINE_TEXT(__LINE__)

// Logs the message on "fatal errors" at level critical, adds the fatal
// context lines and enters the crash path.
[[noreturn]] void apFatalError(const char *location, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void apFatalErrorText(const char *location, const char *message);
#define apFATAL(...) apFatalError(apLOCATION(""), __VA_ARGS__)

void apAssertFailed(const char *location);
void apAssertFailedMsg(const char *location, const char *format, ...) __attribute__((format(printf, 2, 3)));
void apAssertFailedV(const char *location, const char *format, va_list args);

// Splits a packed location; the texts point into it.
void apSplitLocation(const char *location, const char **condition, const char **file, int *line);

// ---------------------------------------------------------------------------
// User and output messages
// ---------------------------------------------------------------------------

typedef void (*apTEXT_HOOK)(const char *text);
void apSetMessageHook(apTEXT_HOOK hook);
void apSetOutputHook(apTEXT_HOOK hook);
apTEXT_HOOK apGetOutputHook();
// Shows a message through the message hook; nothing in automation mode
// ("Debug.AutomationMode").
void apUserMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes a line through the output hook, or to standard output. Returns the
// length written.
int apOutput(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// C run-time heap helpers
// ---------------------------------------------------------------------------

void *apSysMalloc(size_t size);
void apSysFree(void *block);
void *apSysCalloc(size_t count);
void *apSysRealloc(void *block, size_t size);
// Aligned blocks keep the C run time's base pointer and the size in the two
// words before the block.
void *apSysMallocAligned(size_t size, size_t alignment);
void apSysFreeAligned(void *block);
// Null (and the old block untouched) when the C run time cannot enlarge it.
void *apSysReallocAligned(void *block, size_t size, size_t alignment);

// ---------------------------------------------------------------------------
// Scratch record
// ---------------------------------------------------------------------------

// A 64 KiB buffer that one owner at a time may claim.
struct apSCRATCH {
  void *buffer;
  volatile int32_t owner;  // -1 when free
};
constexpr size_t apSCRATCH_SIZE = 64 * 1024;
void apScratchInit(apSCRATCH *scratch);
void apScratchFree(apSCRATCH *scratch);
bool apScratchTryClaim(apSCRATCH *scratch, int32_t id);
apSCRATCH *apGetScratch();
