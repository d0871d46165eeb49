// The per-thread message writer and the pooled 64 KiB blocks it fills. Sites
// reach these only through the inline argument writers of ap_log.h; the pool
// is ap_log_block.cpp, and the logger's update takes the filled chains away
// (apLOGGER::DeliverLocked, ap_logger.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

// Bytes in one block, and the last offset at which a record may start.
constexpr uint32_t apLOG_BLOCK_SIZE = 65536;
constexpr uint32_t apLOG_BLOCK_LAST_START = 0xFFFC;
constexpr int apLOG_BLOCK_COUNT = 2048;
// Bytes of a record header: length, mask, sequence, tick, id.
constexpr uint32_t apLOG_RECORD_HEADER = 24;

// apLOG_BLOCK: one node of the global pool. Owned by one writer (owner is
// that writer's id) or free (-1); the buffer is kept once allocated.
struct apLOG_BLOCK {
  uint8_t *data = nullptr;
  std::atomic<int32_t> owner{-1};
  apLOG_BLOCK *next = nullptr;
};

// apLOG_WRITER: one thread's chain of blocks and the record it is writing.
// The lock is held from BeginMessage to EndMessage and by the update's swap.
struct apLOG_WRITER {
  int32_t id = 0;
  apLOG_BLOCK *head = nullptr;
  apLOG_BLOCK *tail = nullptr;
  uint32_t position = 0;
  uint32_t recordStart = 0;
  // The open record could not be stored (pool empty or record larger than
  // a block): the remaining writes are ignored and EndMessage discards it.
  bool dropping = false;
  // The owning thread has ended; the next update frees the writer.
  bool orphaned = false;
  // Copies of text arguments of 256 bytes or more, alive until delivered.
  std::vector<char *> longStrings;
  std::mutex lock;
};

// Claims a free block of the pool for the writer with the given id; null
// when the pool (or the test limit) is exhausted.
apLOG_BLOCK *apLogClaimBlock(int32_t owner);
// Gives a chain of blocks back to the pool.
void apLogReleaseChain(apLOG_BLOCK *b);
// Caps the blocks claimable (0 = the whole pool).
void apLogSetBlockLimit(int blocks);

// Moves the open record into a fresh block so that n more bytes fit. False
// (and the record marked dropping) when no block is free or the record would
// not fit even an empty block.
bool apLogWriterGrow(apLOG_WRITER *w, uint32_t n);

inline void apLogWriterPut(apLOG_WRITER *w, const void *bytes, uint32_t n) {
  if (w->dropping) return;
  if (apLOG_BLOCK_SIZE - w->position < n && !apLogWriterGrow(w, n)) return;
  memcpy(w->tail->data + w->position, bytes, n);
  w->position += n;
}
