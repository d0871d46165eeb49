// apLOGGER, the one object every stage of the log room goes through. Its
// sections follow a message: the call registry (categories, registration
// and the format check), the thread writers and the records they write, the
// delivery that gathers every thread's records in sequence order for the
// handlers, then the handlers, loggers and masks that decide who gets what,
// and shutdown. The block pool under the writers is ap_log_block.cpp.
#include "common/ap/log/ap_logger.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_format.h"
#include "common/ds/ds_sort.h"
#include "platform/os/plat_os.h"

// ---------------------------------------------------------------------------
// Private tables
// ---------------------------------------------------------------------------

struct apLOGGER::CALL_MAP {
  std::mutex lock;
  CALL_MAP_TYPE map;
};

struct apLOGGER::CATEGORIES {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> map;
  int32_t next = 0;
};

// ---------------------------------------------------------------------------
// Construction and clock
// ---------------------------------------------------------------------------

apLOGGER::apLOGGER() : callMap_(new CALL_MAP), categories_(new CATEGORIES) {
  startTick_ = Tick();
  startTime_ = static_cast<int64_t>(platUtcTimeMs());
  apLogInstallHooks();
}

apLOGGER::~apLOGGER() {
  Clear();
  for (apLOG_CALL *c : retiredCalls_) delete c;
  retiredCalls_.clear();
  for (int32_t i = 0; i < categories_->next; ++i) delete[] categoryTexts_.Get(i);
  for (apLOG_PLUGIN *p : plugins_) delete p;
  plugins_.clear();
  for (apLOG_WRITER *w : writers_) delete w;
  writers_.clear();
  delete callMap_;
  delete categories_;
}

uint32_t apLOGGER::Tick() { return static_cast<uint32_t>(platMonotonicNs() / 1000000u); }

apLOGGER &apGetLogger() {
  static apLOGGER logger;
  return logger;
}

// ---------------------------------------------------------------------------
// Categories
// ---------------------------------------------------------------------------

int32_t apLOGGER::GetCategoryId(const char *category) {
  std::string key(category ? category : "");
  std::lock_guard<std::mutex> hold(categories_->lock);
  auto it = categories_->map.find(key);
  if (it != categories_->map.end()) return it->second;
  int32_t index = categories_->next;
  char *text = new char[key.size() + 1];
  memcpy(text, key.c_str(), key.size() + 1);
  if (!categoryTexts_.Set(index, text)) {
    delete[] text;
    return -1;
  }
  categories_->map.emplace(std::move(key), index);
  categories_->next = index + 1;
  return index;
}

const char *apLOGGER::GetCategoryText(int32_t index) const {
  const char *t = categoryTexts_.Get(index);
  return t ? t : "";
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

apLOG_CALL *apLOGGER::CreateLogCall(int32_t level, const char *category, const char *tag, const char *format) {
  apLOG_CALL *call = new apLOG_CALL;
  call->level = level;
  call->category = GetCategoryId(category);
  call->tag = tag ? tag : "";
  call->format = format ? format : "";
  call->tagId = dsStrIdFromCStr(call->tag.c_str());
  call->formatId = dsStrIdFromCStr(call->format.c_str());
  return call;
}

void apLOGGER::ReportFormatFailure(const std::string &checkerText, const std::string &format) {
  int32_t level = crashOnInvalidLogFormat.load(std::memory_order_relaxed) ? apLOG_LEVEL_CRITICAL : apLOG_LEVEL_ERROR;
  const char *fmt = "Log format checking has failed. %s. Full log str: '%s'";
  if (!apLogIsInitialized()) {
    apLogBeforeInit(0, level, "log", "", fmt, checkerText.c_str(), format.c_str());
    return;
  }
  // The report is an ordinary call with two texts; its own format is sound,
  // so registering it cannot come back here.
  apLOG_CALL *call = CreateLogCall(level, "log", "", fmt);
  call->AddArgType(apLOG_ARG_STRING);
  call->AddArgType(apLOG_ARG_STRING);
  int32_t id = RegisterLogCall(call);
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  apLogWriteArgString(*this, m, checkerText.c_str(), apLOG_ARG_STRING);
  apLogWriteArgString(*this, m, format.c_str(), apLOG_ARG_STRING);
  EndMessage(m);
}

int32_t apLOGGER::RegisterLogCall(apLOG_CALL *call) {
  if (!call) return apLOG_INVALID_ID;
  std::string err;
  if (!apLogCheckFormat(call->format.c_str(), call->argTypes, call->argCount, err)) {
    std::string format = call->format;
    delete call;
    ReportFormatFailure(err, format);
    return apLOG_INVALID_ID;
  }
  RecomputeMask(call);

  apLOG_CALL_KEY key{call->level, call->category, call->formatId, call->tagId};
  std::lock_guard<std::mutex> hold(callMap_->lock);
  if (const int32_t *existing = callMap_->map.FindValue(key)) {
    int32_t id = *existing;
    delete call;
    return id;
  }
  int32_t id = callNext_.load(std::memory_order_relaxed);
  if (!calls_.Set(id, call)) {
    delete call;
    return apLOG_INVALID_ID;
  }
  callMap_->map.AddNew(key, id);
  callNext_.store(id + 1, std::memory_order_release);
  return id;
}

apLOGGER::CALL_MAP_TYPE::Position apLOGGER::FindLogCall(const apLOG_CALL &call) {
  apLOG_CALL_KEY key{call.level, call.category, call.formatId, call.tagId};
  std::lock_guard<std::mutex> hold(callMap_->lock);
  return callMap_->map.Find(key);
}

// ---------------------------------------------------------------------------
// Thread writers
// ---------------------------------------------------------------------------

namespace {
// A thread that has ended (its writer handed to the next update) stores
// nothing more; one that is delivering does not start a nested update.
thread_local bool t_writerGone = false;
thread_local bool t_inUpdate = false;
}  // namespace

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
}  // namespace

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

void apLOGGER::SetBlockLimitForTest(int blocks) { apLogSetBlockLimit(blocks); }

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
    apLOG_BLOCK *b = apLogClaimBlock(w->id);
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
  if (pending >= logMaxMsgsBeforeUpdate.load(std::memory_order_relaxed) && !t_inUpdate) {
    // A thread that finds an update already running leaves the delivery to
    // it; the next message past the limit tries again.
    std::unique_lock<std::recursive_mutex> hold(updateLock_, std::try_to_lock);
    if (hold.owns_lock()) DeliverLocked();
  }
}

void apLOGGER::Write5(int32_t id, int32_t a, const char *b, int32_t c, const char *d, const char *e) {
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  apLogWriteArgInt(*this, m, a, apLogGetArgType(m, 0));
  apLogWriteArgString(*this, m, b, apLogGetArgType(m, 1));
  apLogWriteArgInt(*this, m, c, apLogGetArgType(m, 2));
  apLogWriteArgString(*this, m, d, apLogGetArgType(m, 3));
  apLogWriteArgString(*this, m, e, apLogGetArgType(m, 4));
  EndMessage(m);
}

void apLOGGER::WriteLD(int32_t id, int64_t a, double b) {
  if (!IsLogCallEnabled(id)) return;
  apLOG_MESSAGE m = BeginMessage(id);
  apLogWriteArgInt64(*this, m, a, apLOG_ARG_INT64);
  apLogWriteArgDouble(*this, m, b, apLOG_ARG_DOUBLE);
  EndMessage(m);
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

int32_t RecordCallId(const uint8_t *r) {
  int32_t id;
  memcpy(&id, r + 20, 4);
  return id;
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
      // A message begun before a restart and ended after it names a call of
      // the run that ended, and its mask names that run's handlers: it is
      // nobody's now.
      if (!calls_.Get(RecordCallId(r))) continue;
      if (RecordSequence(r) > cut) later.push_back(r);
      else chain.records[keep++] = r;
    }
    chain.records.resize(keep);
    batch.records.insert(batch.records.end(), chain.records.begin(), chain.records.end());
  }
  // Sequence numbers are unique, so this order across threads is total.
  dsSort(batch.records.data(), batch.records.data() + batch.records.size(),
         [](const uint8_t *a, const uint8_t *b) { return RecordSequence(a) < RecordSequence(b); });

  for (auto &entry : handlers_) entry.second->Process(*this, batch);

  // Keep the late records (and every long text they may point at) for the
  // next update, then give the blocks back.
  dsSort(later.data(), later.data() + later.size(),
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
  for (apLOG_BLOCK *head : chains) apLogReleaseChain(head);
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
      apLogReleaseChain(w->head);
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

// ---------------------------------------------------------------------------
// Handlers, loggers, masks
// ---------------------------------------------------------------------------

bool apLOGGER::AddHandler(const char *name, LogHandler *handler, std::string *error) {
  if (!handler) return false;
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  // Every handler keeps a bit of its own: with all 32 in use a new one is
  // refused rather than made to share a bit and receive another's records.
  if (usedBits_ == 0xFFFFFFFFu) {
    if (error) *error += "no free handler bit: at most 32 handlers";
    delete handler;
    return false;
  }
  uint32_t bit = 1;
  while (usedBits_ & bit) bit <<= 1;
  usedBits_ |= bit;
  handler->bit = bit;
  for (auto &entry : handlers_) {
    // A handler displaced from its name keeps running under an empty name:
    // loggers may still point at it and its bit stays in their masks.
    if (entry.first == (name ? name : "")) entry.first.clear();
  }
  handlers_.emplace_back(name ? name : "", handler);
  return true;
}

LogHandler *apLOGGER::FindHandler(const char *name) const {
  if (!name || !*name) return nullptr;
  for (const auto &entry : handlers_)
    if (entry.first == name) return entry.second;
  return nullptr;
}

std::string apLOGGER::FindHandlerByConfig(const dsJSON &entry) const {
  for (const auto &h : handlers_)
    if (!h.first.empty() && h.second->IsSameConfig(entry)) return h.first;
  return std::string();
}

void apLOGGER::AddLogger(apLOG_LOGGER *logger) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  loggers_.push_back(logger);
}

void apLOGGER::AddPlugin(apLOG_PLUGIN *plugin) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  plugins_.push_back(plugin);
}

void apLOGGER::RunPlugins() {
  for (apLOG_PLUGIN *p : plugins_) p->Run();
}

void apLOGGER::RecomputeMask(apLOG_CALL *call) {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  uint32_t mask = 0;
  const char *category = GetCategoryText(call->category);
  size_t length = strlen(category);
  for (const apLOG_LOGGER *l : loggers_) l->Match(call->level, category, length, mask);
  call->SetMask(mask);
}

void apLOGGER::RecomputeAllMasks() {
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  int32_t next = callNext_.load(std::memory_order_acquire);
  for (int32_t id = callBase_.load(std::memory_order_acquire); id < next; ++id)
    if (apLOG_CALL *c = calls_.Get(id)) RecomputeMask(c);
}

// ---------------------------------------------------------------------------
// Shutdown
// ---------------------------------------------------------------------------

void apLOGGER::Clear() {
  __atomic_store_n(&apLogInitializedFlag, false, __ATOMIC_RELEASE);
  // Sites re-register after a restart instead of trusting ids of freed calls.
  __atomic_add_fetch(&apLogGeneration, 1, __ATOMIC_ACQ_REL);
  std::lock_guard<std::recursive_mutex> hold(updateLock_);
  // Pending records name calls that are about to be freed; delivering them
  // later against new calls with the same ids would misread their bytes.
  DiscardPending();
  // The count belongs to the run that is ending.
  dropped_.store(0, std::memory_order_relaxed);
  for (auto &entry : handlers_) delete entry.second;
  handlers_.clear();
  usedBits_ = 0;
  for (apLOG_LOGGER *l : loggers_) delete l;
  loggers_.clear();
  // Other threads may be between reading a call and writing their message
  // through it: the calls leave the table but stay allocated until the
  // logger itself goes. Their ids are not handed out again, so an id cached
  // before the restart finds no call rather than another one.
  std::lock_guard<std::mutex> holdCalls(callMap_->lock);
  int32_t base = callBase_.load(std::memory_order_relaxed);
  int32_t next = callNext_.load(std::memory_order_relaxed);
  for (int32_t id = base; id < next; ++id) {
    if (apLOG_CALL *c = calls_.Get(id)) retiredCalls_.push_back(c);
    calls_.Set(id, nullptr);
  }
  callBase_.store(next, std::memory_order_release);
  callMap_->map.Clear();
}
