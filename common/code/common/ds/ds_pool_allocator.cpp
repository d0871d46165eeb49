// The small-block pool: size classes, page lists, the fullest-page-first
// rule and the release of idle pages.
#include "common/ds/ds_pool_allocator.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_os_process.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Blocks of sizes such as 12 are not pointer-aligned: the link word is moved
// bytewise.
void *ReadLink(const void *block) {
  void *next;
  std::memcpy(&next, block, sizeof(next));
  return next;
}
void WriteLink(void *block, void *next) { std::memcpy(block, &next, sizeof(next)); }

bool IsPowerOfTwo(int32_t a) { return a > 0 && (a & (a - 1)) == 0; }

bool PageHolds(const dsPOOL_ALLOCATOR::PAGE &page, const void *block, int32_t blockSize, int32_t blocksPerPage) {
  const char *b = static_cast<const char *>(block);
  return b >= page.memory && b < page.memory + static_cast<int64_t>(blocksPerPage) * blockSize;
}

void ReportForeignBlock(const void *block, int32_t size) {
  char text[128];
  std::snprintf(text, sizeof(text), "Pool free of %p (%d bytes): no page of its size holds it; ignored", block, size);
  apLogText(apLOG_LEVEL_ERROR, "ds/pool", text);
}

}  // namespace

dsPOOL_ALLOCATOR::dsPOOL_ALLOCATOR() { osInitCriticalSection(&lock_); }

dsPOOL_ALLOCATOR::~dsPOOL_ALLOCATOR() {
  // Open pages only: blocks of a full page may still be in use by their owners.
  for (SIZE_CLASS &sizeClass : classes_)
    for (PAGE &page : sizeClass.openPages) ReleasePage(page);
  classes_.Free();
  fallbackPages_.Free();
  osDeleteCriticalSection(&lock_);
}

int32_t dsPOOL_ALLOCATOR::BlockSize(int32_t size, int32_t alignment) {
  if (!IsPowerOfTwo(alignment)) alignment = kMinBlockSize;
  const int64_t base = size > kMinBlockSize ? size : kMinBlockSize;
  const int64_t rounded = (base + alignment - 1) & ~static_cast<int64_t>(alignment - 1);
  return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

dsPOOL_ALLOCATOR::SIZE_CLASS *dsPOOL_ALLOCATOR::FindClass(int32_t blockSize) {
  for (SIZE_CLASS &sizeClass : classes_)
    if (sizeClass.blockSize == blockSize) return &sizeClass;
  return nullptr;
}

char *dsPOOL_ALLOCATOR::GetPage() {
  // osVirtualAlloc stops the process itself when the system is out of memory;
  // any other refusal leaves the engine heap to serve the page.
  if (void *memory = osVirtualAlloc(kPageSize)) return static_cast<char *>(memory);
  void *memory = apMallocAligned(kPageSize, 16);
  fallbackPages_.Add(memory);
  return static_cast<char *>(memory);
}

void dsPOOL_ALLOCATOR::FreePage(char *memory) {
  for (int32_t i = 0; i < fallbackPages_.Length(); ++i)
    if (fallbackPages_[i] == memory) {
      apFree(memory);
      fallbackPages_.RemoveAtFast(i);
      return;
    }
  osVirtualFree(memory);
}

dsPOOL_ALLOCATOR::PAGE *dsPOOL_ALLOCATOR::AddPage(SIZE_CLASS &sizeClass) {
  char *memory = GetPage();
  // Free list in ascending address order, the last block ending it.
  const int32_t n = sizeClass.blocksPerPage;
  for (int32_t i = 0; i < n; ++i) {
    void *next = i + 1 < n ? memory + static_cast<int64_t>(i + 1) * sizeClass.blockSize : nullptr;
    WriteLink(memory + static_cast<int64_t>(i) * sizeClass.blockSize, next);
  }
  return &sizeClass.openPages.Add(PAGE{n, memory, memory});
}

void dsPOOL_ALLOCATOR::ReleasePage(PAGE &page) {
  FreePage(page.memory);
  page = PAGE{0, nullptr, nullptr};
}

void dsPOOL_ALLOCATOR::MoveFullestOpenPageToFront(SIZE_CLASS &sizeClass) {
  dsARRAY<PAGE> &open = sizeClass.openPages;
  if (open.IsEmpty()) return;
  int32_t best = 0;
  for (int32_t i = 1; i < open.Length(); ++i)
    if (open[i].freeCount < open[best].freeCount) best = i;
  if (best != 0) {
    PAGE first = open[0];
    open[0] = open[best];
    open[best] = first;
  }
}

void *dsPOOL_ALLOCATOR::Alloc(int32_t size, int32_t alignment) {
  const int32_t blockSize = BlockSize(size, alignment);
  // A page would hold no block of this size: such records belong to the heap.
  if (blockSize > kPageSize) return apMallocAligned(static_cast<size_t>(blockSize), 16);

  osCRITICAL_SECTION_LOCK lock(&lock_);
  SIZE_CLASS *sizeClass = FindClass(blockSize);
  PAGE *page;
  if (sizeClass && sizeClass->freeBlocks != 0) {
    page = &sizeClass->openPages[0];
  } else if (sizeClass) {
    page = AddPage(*sizeClass);
    sizeClass->freeBlocks += sizeClass->blocksPerPage;
  } else {
    SIZE_CLASS fresh{blockSize, kPageSize / blockSize, 0, 0, {}, {}};
    sizeClass = &classes_.Add(static_cast<SIZE_CLASS &&>(fresh));
    page = AddPage(*sizeClass);
    sizeClass->freeBlocks += sizeClass->blocksPerPage;
  }

  void *block = page->freeList;
  page->freeList = ReadLink(block);
  ++sizeClass->usedBlocks;
  --sizeClass->freeBlocks;
  if (--page->freeCount == 0) {
    dsARRAY<PAGE> &open = sizeClass->openPages;
    const int32_t index = static_cast<int32_t>(page - open.Begin());
    sizeClass->fullPages.Add(*page);
    open.RemoveAtFast(index);
    MoveFullestOpenPageToFront(*sizeClass);
  }
  return block;
}

void dsPOOL_ALLOCATOR::Free(void *block, int32_t size, int32_t alignment) {
  if (!block) return;
  const int32_t blockSize = BlockSize(size, alignment);
  if (blockSize > kPageSize) {
    apFree(block);
    return;
  }

  osCRITICAL_SECTION_LOCK lock(&lock_);
  SIZE_CLASS *sizeClass = FindClass(blockSize);
  if (!sizeClass) {
    ReportForeignBlock(block, size);
    return;
  }
  const int32_t B = sizeClass->blocksPerPage;
  dsARRAY<PAGE> &open = sizeClass->openPages;
  dsARRAY<PAGE> &full = sizeClass->fullPages;
  PAGE *page = nullptr;
  bool wasFull = false;
  for (PAGE &p : open)
    if (PageHolds(p, block, blockSize, B)) {
      page = &p;
      break;
    }
  if (!page) {
    for (PAGE &p : full)
      if (PageHolds(p, block, blockSize, B)) {
        page = &p;
        wasFull = true;
        break;
      }
  }
  if (!page) {
    // Pushing it onto some page would hand the same memory out twice later.
    ReportForeignBlock(block, size);
    return;
  }

  WriteLink(block, page->freeList);
  page->freeList = block;
  --sizeClass->usedBlocks;
  ++sizeClass->freeBlocks;
  if (++page->freeCount == 1 && wasFull) {
    const int32_t index = static_cast<int32_t>(page - full.Begin());
    open.Add(*page);
    full.RemoveAtFast(index);
  }

  // Release check: more than 1.25 pages' worth of idle blocks in open pages.
  const int64_t O = open.Length();
  const int64_t U = sizeClass->usedBlocks;
  if (O > 0 && 4 * (int64_t{B} * O - U) > 5 * int64_t{B}) {
    for (int32_t i = 0; i < open.Length(); ++i)
      if (open[i].freeCount == B) {
        ReleasePage(open[i]);
        open.RemoveAtFast(i);
        sizeClass->freeBlocks -= B;
        break;
      }
  }
  MoveFullestOpenPageToFront(*sizeClass);
}

bool dsPOOL_ALLOCATOR::Owns(const void *block, int32_t size, int32_t alignment) {
  const int32_t blockSize = BlockSize(size, alignment);
  if (blockSize > kPageSize) return false;
  osCRITICAL_SECTION_LOCK lock(&lock_);
  SIZE_CLASS *sizeClass = FindClass(blockSize);
  if (!sizeClass) return false;
  for (const PAGE &p : sizeClass->openPages)
    if (PageHolds(p, block, blockSize, sizeClass->blocksPerPage)) return true;
  for (const PAGE &p : sizeClass->fullPages)
    if (PageHolds(p, block, blockSize, sizeClass->blocksPerPage)) return true;
  return false;
}

int64_t dsPOOL_ALLOCATOR::GetTotalBytes() {
  osCRITICAL_SECTION_LOCK lock(&lock_);
  int64_t pages = 0;
  for (const SIZE_CLASS &sizeClass : classes_) pages += sizeClass.openPages.Length() + sizeClass.fullPages.Length();
  return pages * kPageSize;
}

dsPOOL_ALLOCATOR &dsSharedPool() {
  // Built in place on first use and never destroyed, so that static
  // initialisers and exit code may use it in any order.
  alignas(dsPOOL_ALLOCATOR) static unsigned char storage[sizeof(dsPOOL_ALLOCATOR)];
  static volatile int32_t state;
  if (apOnceBegin(&state)) {
    new (storage) dsPOOL_ALLOCATOR();
    apOnceEnd(&state);
  }
  return *reinterpret_cast<dsPOOL_ALLOCATOR *>(storage);
}
