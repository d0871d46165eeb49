// Message blocks and delivery: the global pool of 64 KiB blocks, each
// thread's writer, the record encoding, and the update that takes every
// thread's records, puts them in sequence order and hands them to handlers.
#include <algorithm>
#include <cstring>
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_handler.h"
#include "common/ap/log/ap_logger.h"

namespace {

apLOG_BLOCK g_blocks[apLOG_BLOCK_COUNT];
std::atomic<int> g_blockLimit{0};

// A thread that has ended (its writer handed to the next update) stores
// nothing more; one that is delivering does not start a nested update.
thread_local bool t_writerGone = false;
thread_local bool t_inUpdate = false;

apLOG_BLOCK *ClaimBlock(int32_t owner) {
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

void ReleaseChain(apLOG_BLOCK *b) {
  while (b) {
    apLOG_BLOCK *next = b->next;
    b->next = nullptr;
    b->owner.store(-1, std::memory_order_release);
    b = next;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CollectRecords(apLOG_BLOCK *b, std::vector<const uint8_t *> &out) {
  for (; b; b = b->next) {
    uint32_t off = 0;
    while (off <= apLOG_BLOCK_LAST_START) {
      uint32_t len;
      memcpy(&len, b->data + off, 4);
      if (len == 0) break;
      out.push_back(b->data + off);
      off += len;
    }
  }
}

int64_t RecordSequence(const uint8_t *r) {
  int64_t s;
  memcpy(&s, r + 8, 8);
  return s;
}

uint32_t RecordLength(const uint8_t *r) {
  uint32_t l;
  memcpy(&l, r, 4);
  return l;
}

void FreeStrings(std::vector<char *> &strings) {
  for (char *s : strings) delete[] s;
  strings.clear();
}

}  // namespace

void apLOGGER::SetBlockLimitForTest(int blocks) { g_blockLimit.store(blocks, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

// Hands the thread's writer to the logger when the thread ends; the next
// update drains and frees it, so an update never sees a freed writer.
struct apLOG_WRITER_HOLDER {
  apLOG_WRITER *writer = nullptr;
  ~apLOG_WRITER_HOLDER() {
    t_writerGone = true;
    if (!writer) return;
    apLOGGER &logger = apGetLogger();
    std::lock_guard<std::mutex> hold(logger.writersLock_);
    writer->orphaned = true;
  }
};

namespace {
thread_local apLOG_WRITER_HOLDER t_holder;
}

apLOG_WRITER *apLOGGER::ThreadWriter() {
  if (t_writerGone) return nullptr;
  apLOG_WRITER_HOLDER &holder = t_holder;
  if (holder.writer) return holder.writer;
  apLOG_WRITER *w = new (std::nothrow) apLOG_WRITER;
  if (!w) return nullptr;
  int32_t id = nextWriterId_.fetch_add(1, std::memory_order_relaxed) + 1;
  while (id <= 0) {
    int32_t seen = nextWriterId_.load(std::memory_order_relaxed);
    if (seen < 0) nextWriterId_.compare_exchange_strong(seen, 0);
    id = nextWriterId_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  w->id = id;
  {
    std::lock_guard<std::mutex> hold(writersLock_);
    writers_.push_back(w);
  }
  holder.writer = w;
  return w;
}

bool apLogWriterGrow(apLOG_WRITER *w, uint32_t n) {
  uint32_t written = w->position - w->recordStart;
  apLOG_BLOCK *b = nullptr;
  // A record never spans two blocks; one that cannot fit an empty block,
  // or finds the pool empty, is dropped and counted at EndMessage.
  if (static_cast<uint64_t>(written) + n <= apLOG_BLOCK_SIZE) b = ClaimBlock(w->id);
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

// ---------------------------------------------------------------------------
// Writing messages
// ---------------------------------------------------------------------------

apLOG_MESSAGE apLOGGER::BeginMessage(int32_t id) {
  apLOG_MESSAGE m;
  const apLOG_CALL *call = calls_.Get(id);
  if (!call) return m;
  apLOG_WRITER *w = ThreadWriter();
  if (!w) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return m;
  }
  w->lock.lock();
  m.writer = w;
  m.call = call;
  w->dropping = false;
  if (!w->head) {
    apLOG_BLOCK *b = ClaimBlock(w->id);
    w->position = 0;
    w->recordStart = 0;
    if (!b) {
      w->dropping = true;
      return m;
    }
    w->head = w->tail = b;
  }
  w->recordStart = w->position;
  if (apLOG_BLOCK_SIZE - w->position < apLOG_RECORD_HEADER && !apLogWriterGrow(w, apLOG_RECORD_HEADER)) return m;

  uint8_t header[apLOG_RECORD_HEADER];
  uint32_t zero = 0, mask = call->Mask(), tick = Tick();
  int64_t seq = sequence_.fetch_add(1, std::memory_order_acq_rel) + 1;
  memcpy(header, &zero, 4);
  memcpy(header + 4, &mask, 4);
  memcpy(header + 8, &seq, 8);
  memcpy(header + 16, &tick, 4);
  memcpy(header + 20, &id, 4);
  memcpy(w->tail->data + w->position, header, apLOG_RECORD_HEADER);
  w->position += apLOG_RECORD_HEADER;
  return m;
}

void apLOGGER::EndMessage(apLOG_MESSAGE &m) {
  apLOG_WRITER *w = m.writer;
  if (!w) return;
  if (w->dropping) {
    w->position = w->recordStart;
    w->dropping = false;
    dropped_.fetch_add(1, std::memory_order_relaxed);
  } else {
    uint32_t len = w->position - w->recordStart;
    memcpy(w->tail->data + w->recordStart, &len, 4);
  }
  w->lock.unlock();
  m.writer = nullptr;
  int64_t pending = sequence_.load(std::memory_order_relaxed) - sequenceAtUpdate_.load(std::memory_order_relaxed);
  if (pending >= logMaxMsgsBeforeUpdate && !t_inUpdate) {
    // A thread that finds an update already running leaves the delivery to
    // it; the next message past the limit tries again.
    std::unique_lock<std::recursive_mutex> hold(updateLock_, std::try_to_lock);
    if (hold.owns_lock()) DeliverLocked();
  }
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

void apLOGGER::LogStr(int32_t id, const char *text) {
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  apLogWriteArgString(*this, m, text, apLOG_ARG_STRING);
  EndMessage(m);
}

void apLOGGER::WriteMessage(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  WriteMessageV(id, args);
  va_end(args);
}

void apLOGGER::WriteMessageV(int32_t id, va_list args) {
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  const apLOG_CALL *call = m.call;
  for (int i = 0; call && i < call->argCount; ++i) {
    switch (call->argTypes[i]) {
      case apLOG_ARG_BOOL: apLogWriteArgByte(*this, m, va_arg(args, int) ? 1 : 0, apLOG_ARG_BOOL); break;
      case apLOG_ARG_CHAR: apLogWriteArgByte(*this, m, static_cast<uint8_t>(va_arg(args, int)), apLOG_ARG_CHAR); break;
      case apLOG_ARG_INT: apLogWriteArgInt(*this, m, va_arg(args, int32_t), apLOG_ARG_INT); break;
      case apLOG_ARG_INT64: apLogWriteArgInt64(*this, m, va_arg(args, int64_t), apLOG_ARG_INT64); break;
      case apLOG_ARG_FLOAT:
        apLogWriteArgFloat(*this, m, static_cast<float>(va_arg(args, double)), apLOG_ARG_FLOAT);
        break;
      case apLOG_ARG_DOUBLE: apLogWriteArgDouble(*this, m, va_arg(args, double), apLOG_ARG_DOUBLE); break;
      case apLOG_ARG_STRING: apLogWriteArgString(*this, m, va_arg(args, const char *), apLOG_ARG_STRING); break;
      default: apLogWriteArgPointer(*this, m, va_arg(args, const void *), apLOG_ARG_POINTER); break;
    }
  }
  EndMessage(m);
}

// ---------------------------------------------------------------------------
// Delivery
// ---------------------------------------------------------------------------

namespace {

// Records that began after an update had started may sit in a writer that
// was swapped late; they are kept for the next update so that handlers see
// every thread's records in one ascending sequence across updates.
struct CARRY {
  std::vector<uint8_t> bytes;
  std::vector<const uint8_t *> records;
  // Long texts of the previous update, which carried records may point at.
  std::vector<char *> strings;
};
CARRY g_carry;

}  // namespace

void apLOGGER::Update() {
  if (t_inUpdate) return;
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  DeliverLocked();
}

void apLOGGER::DeliverLocked() {
  if (t_inUpdate) return;
  t_inUpdate = true;
  // Every record with a sequence number up to this cut has ended before its
  // writer is swapped below (the swap waits for the writer's lock).
  int64_t cut = sequence_.load(std::memory_order_acquire);
  sequenceAtUpdate_.store(cut, std::memory_order_relaxed);

  std::vector<apLOG_WRITER *> taking, retired;
  {
    std::lock_guard<std::mutex> hold(writersLock_);
    size_t keep = 0;
    for (apLOG_WRITER *w : writers_) {
      if (w->orphaned) retired.push_back(w);
      else writers_[keep++] = w;
      taking.push_back(w);
    }
    writers_.resize(keep);
  }

  apLOG_UPDATE_BATCH batch;
  std::vector<apLOG_BLOCK *> chains;
  std::vector<char *> strings;
  CARRY previous;
  std::swap(previous, g_carry);
  if (!previous.records.empty()) {
    batch.chains.push_back(apLOG_TAKEN_CHAIN{nullptr, previous.records});
  }
  for (apLOG_WRITER *w : taking) {
    apLOG_BLOCK *head;
    {
      std::lock_guard<std::mutex> hold(w->lock);
      head = w->head;
      if (w->tail && w->position <= apLOG_BLOCK_LAST_START) memset(w->tail->data + w->position, 0, 4);
      w->head = w->tail = nullptr;
      w->position = w->recordStart = 0;
      strings.insert(strings.end(), w->longStrings.begin(), w->longStrings.end());
      w->longStrings.clear();
    }
    if (!head) continue;
    chains.push_back(head);
    apLOG_TAKEN_CHAIN chain{w, {}};
    CollectRecords(head, chain.records);
    batch.chains.push_back(std::move(chain));
  }

  std::vector<const uint8_t *> later;
  for (apLOG_TAKEN_CHAIN &chain : batch.chains) {
    size_t keep = 0;
    for (const uint8_t *r : chain.records) {
      if (RecordSequence(r) > cut) later.push_back(r);
      else chain.records[keep++] = r;
    }
    chain.records.resize(keep);
    batch.records.insert(batch.records.end(), chain.records.begin(), chain.records.end());
  }
  std::sort(batch.records.begin(), batch.records.end(),
            [](const uint8_t *a, const uint8_t *b) { return RecordSequence(a) < RecordSequence(b); });

  for (auto &entry : handlers_) entry.second->Process(*this, batch);

  // Keep the late records (and every long text they may point at) for the
  // next update, then give the blocks back.
  std::sort(later.begin(), later.end(),
            [](const uint8_t *a, const uint8_t *b) { return RecordSequence(a) < RecordSequence(b); });
  size_t total = 0;
  for (const uint8_t *r : later) total += RecordLength(r);
  g_carry.bytes.resize(total);
  size_t off = 0;
  for (const uint8_t *r : later) {
    uint32_t len = RecordLength(r);
    memcpy(g_carry.bytes.data() + off, r, len);
    off += len;
  }
  off = 0;
  for (const uint8_t *r : later) {
    g_carry.records.push_back(g_carry.bytes.data() + off);
    off += RecordLength(r);
  }
  FreeStrings(previous.strings);
  g_carry.strings = std::move(strings);
  for (apLOG_BLOCK *head : chains) ReleaseChain(head);
  for (apLOG_WRITER *w : retired) delete w;
  t_inUpdate = false;
}

void apLOGGER::DiscardPending() {
  std::vector<apLOG_WRITER *> retired;
  std::lock_guard<std::mutex> hold(writersLock_);
  size_t keep = 0;
  for (apLOG_WRITER *w : writers_) {
    {
      std::lock_guard<std::mutex> holdWriter(w->lock);
      ReleaseChain(w->head);
      w->head = w->tail = nullptr;
      w->position = w->recordStart = 0;
      FreeStrings(w->longStrings);
    }
    if (w->orphaned) retired.push_back(w);
    else writers_[keep++] = w;
  }
  writers_.resize(keep);
  for (apLOG_WRITER *w : retired) delete w;
  g_carry.bytes.clear();
  g_carry.records.clear();
  FreeStrings(g_carry.strings);
  sequenceAtUpdate_.store(sequence_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
