// dsPOOL_ALLOCATOR: fixed-size small blocks from 64 KiB pages, one set of
// pages per block size, under one critical section; and dsSharedPool, the
// process-wide instance that serves weak-reference proxies and other small
// engine records from any thread.
#pragma once

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

#include <cstdint>

/*
  Blocks of one size share a class; allocations come from the fullest open
  page, so lightly used pages drain, and a wholly free page goes back to the
  system once more than about one and a quarter pages' worth of room is idle.
  Free blocks hold the pointer to the next free block in their first 8 bytes.
*/
class dsPOOL_ALLOCATOR {
public:
  static constexpr int32_t kPageSize = 65536;
  static constexpr int32_t kMinBlockSize = 8;

  struct PAGE {
    int32_t freeCount;  // free blocks in the page
    void *freeList;     // first free block
    char *memory;       // the 65,536-byte page
  };

  struct SIZE_CLASS {
    int32_t blockSize;
    int32_t blocksPerPage;
    int32_t usedBlocks;
    int32_t freeBlocks;
    dsARRAY<PAGE> fullPages;
    dsARRAY<PAGE> openPages;  // the first one serves allocations
  };

  dsPOOL_ALLOCATOR();
  ~dsPOOL_ALLOCATOR();
  dsPOOL_ALLOCATOR(const dsPOOL_ALLOCATOR &) = delete;
  dsPOOL_ALLOCATOR &operator=(const dsPOOL_ALLOCATOR &) = delete;

  // A block of (max(size, 8) rounded up to the alignment) bytes; never null.
  // Blocks are aligned up to 16. Requests larger than a page are served by
  // the engine heap instead (and must be freed here with the same size).
  void *Alloc(int32_t size, int32_t alignment);
  // Size and alignment must be those of the allocation.
  void Free(void *block, int32_t size, int32_t alignment);
  bool Owns(const void *block, int32_t size, int32_t alignment);
  // (Open + full pages of all classes) x 65,536.
  int64_t GetTotalBytes();

  // One page from the system (or, failing that, the engine heap); give back.
  char *GetPage();
  void FreePage(char *memory);

  // The block size a request maps to.
  static int32_t BlockSize(int32_t size, int32_t alignment);

  // Inspection, for tests and dumps (take no lock: call while idle).
  const dsARRAY<SIZE_CLASS> &Classes() const { return classes_; }

private:
  SIZE_CLASS *FindClass(int32_t blockSize);
  PAGE *AddPage(SIZE_CLASS &sizeClass);
  void ReleasePage(PAGE &page);
  static void MoveFullestOpenPageToFront(SIZE_CLASS &sizeClass);

  osCRITICAL_SECTION lock_;
  dsARRAY<void *> fallbackPages_;  // pages that came from the engine heap
  dsARRAY<SIZE_CLASS> classes_;    // in order of first use
};

// The process-wide pool: created on first use, never destroyed.
dsPOOL_ALLOCATOR &dsSharedPool();
