// The block pool: 64 KiB blocks shared by every thread's writer, claimed
// without a lock and given back when an update has delivered them; and the
// two writes that may need a fresh block (a record outgrowing its block, a
// text argument). The writer that owns blocks is apLOGGER's (ap_logger.cpp).
#include <algorithm>
#include <cstring>
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_logger.h"

namespace {

apLOG_BLOCK g_blocks[apLOG_BLOCK_COUNT];
std::atomic<int> g_blockLimit{0};

}  // namespace

void apLogSetBlockLimit(int blocks) { g_blockLimit.store(blocks, std::memory_order_relaxed); }

apLOG_BLOCK *apLogClaimBlock(int32_t owner) {
  int limit = g_blockLimit.load(std::memory_order_relaxed);
  if (limit <= 0 || limit > apLOG_BLOCK_COUNT) limit = apLOG_BLOCK_COUNT;
  for (int i = 0; i < limit; ++i) {
    int32_t expected = -1;
    apLOG_BLOCK &b = g_blocks[i];
    if (b.owner.load(std::memory_order_relaxed) != -1) continue;
    if (!b.owner.compare_exchange_strong(expected, owner, std::memory_order_acq_rel)) continue;
    if (!b.data) {
      b.data = new (std::nothrow) uint8_t[apLOG_BLOCK_SIZE];
      if (!b.data) {
        b.owner.store(-1, std::memory_order_release);
        return nullptr;
      }
    }
    b.next = nullptr;
    return &b;
  }
  return nullptr;
}

void apLogReleaseChain(apLOG_BLOCK *b) {
  while (b) {
    apLOG_BLOCK *next = b->next;
    b->next = nullptr;
    b->owner.store(-1, std::memory_order_release);
    b = next;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool apLogWriterGrow(apLOG_WRITER *w, uint32_t n) {
  uint32_t written = w->position - w->recordStart;
  apLOG_BLOCK *b = nullptr;
  // A record never spans two blocks; one that cannot fit an empty block,
  // or finds the pool empty, is dropped and counted at EndMessage.
  if (static_cast<uint64_t>(written) + n <= apLOG_BLOCK_SIZE) b = apLogClaimBlock(w->id);
  if (!b) {
    w->dropping = true;
    return false;
  }
  memcpy(b->data, w->tail->data + w->recordStart, written);
  if (apLOG_BLOCK_SIZE - w->recordStart > 3) memset(w->tail->data + w->recordStart, 0, 4);
  w->tail->next = b;
  w->tail = b;
  w->position = written;
  w->recordStart = 0;
  return true;
}

void apLogWriteArgString(apLOGGER &, apLOG_MESSAGE &m, const char *text, int32_t) {
  apLOG_WRITER *w = m.writer;
  if (!w || w->dropping) return;
  if (!text) text = "";
  size_t length = strlen(text);
  uint32_t stored = static_cast<uint32_t>(std::min<size_t>(length, 0xFFFFFFFFu));
  apLogWriterPut(w, &stored, 4);
  if (length < 256) {
    apLogWriterPut(w, text, static_cast<uint32_t>(length) + 1);
    return;
  }
  char *copy = new (std::nothrow) char[length + 1];
  if (!copy) {
    w->dropping = true;
    return;
  }
  memcpy(copy, text, length + 1);
  w->longStrings.push_back(copy);
  apLogWriterPut(w, &copy, 8);
}
