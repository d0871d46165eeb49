// apLOGGER: the one logger of the process. It owns the registered log calls,
// the category table, the per-thread writers, the handlers, the loggers that
// decide which handler wants which call, and the update that delivers records.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/log/ap_log_types.h"
#include "common/ap/log/ap_log_writer.h"
#include "common/ds/ds_hash_map.h"

class LogHandler;
class apLOG_LOGGER;
class apLOG_PLUGIN;
class dsJSON;

// One message being written: the thread's writer (null when the message is
// dropped) and the call it belongs to.
struct apLOG_MESSAGE {
  apLOG_WRITER *writer = nullptr;
  const apLOG_CALL *call = nullptr;
};

// What one update hands to every handler: each writer's taken records in
// write order, and all records together in sequence order.
struct apLOG_TAKEN_CHAIN {
  apLOG_WRITER *writer = nullptr;
  std::vector<const uint8_t *> records;
};
struct apLOG_UPDATE_BATCH {
  std::vector<apLOG_TAKEN_CHAIN> chains;
  std::vector<const uint8_t *> records;
};

// A table of pointers that readers index without a lock while it grows:
// fixed chunks that never move once published.
template <class T, int kChunkBits = 12, int kChunks = 1024>
class apLOG_STABLE_TABLE {
public:
  static constexpr int32_t kCapacity = (1 << kChunkBits) * kChunks;
  ~apLOG_STABLE_TABLE() {
    for (auto &c : chunks_) delete[] c.load(std::memory_order_relaxed);
  }
  T *Get(int32_t i) const {
    if (i < 0 || i >= kCapacity) return nullptr;
    std::atomic<T *> *c = chunks_[i >> kChunkBits].load(std::memory_order_acquire);
    return c ? c[i & ((1 << kChunkBits) - 1)].load(std::memory_order_acquire) : nullptr;
  }
  // Writers are serialised by the owner's lock. False past the capacity.
  bool Set(int32_t i, T *v) {
    if (i < 0 || i >= kCapacity) return false;
    std::atomic<T *> *c = chunks_[i >> kChunkBits].load(std::memory_order_acquire);
    if (!c) {
      c = new std::atomic<T *>[1 << kChunkBits]();
      chunks_[i >> kChunkBits].store(c, std::memory_order_release);
    }
    c[i & ((1 << kChunkBits) - 1)].store(v, std::memory_order_release);
    return true;
  }

private:
  std::atomic<std::atomic<T *> *> chunks_[kChunks] = {};
};

class apLOGGER {
public:
  apLOGGER();
  ~apLOGGER();
  apLOGGER(const apLOGGER &) = delete;
  apLOGGER &operator=(const apLOGGER &) = delete;

  // Clock
  // Millisecond tick now, on the same clock as record ticks.
  static uint32_t Tick();
  uint32_t StartTick() const { return startTick_; }
  int64_t StartTime() const { return startTime_; }

  // Registration
  // A new descriptor with no argument types and mask 0 (not yet owned).
  apLOG_CALL *CreateLogCall(int32_t level, const char *category, const char *tag, const char *format);
  // Checks the format, computes the mask and stores the call; takes the
  // descriptor in every case. Returns the id, or -1 when refused.
  int32_t RegisterLogCall(apLOG_CALL *call);
  // The registered call equal to call as a key: {map, node, bucket}, or
  // all empty. The caller holds no lock; the answer may be stale at once.
  typedef dsHASH_MAP<apLOG_CALL_KEY, int32_t> CALL_MAP_TYPE;
  CALL_MAP_TYPE::Position FindLogCall(const apLOG_CALL &call);
  int32_t GetCategoryId(const char *category);
  // Text of a category index; "" for an unknown index.
  const char *GetCategoryText(int32_t index) const;
  // Null for an id of a run that has ended: ids are never handed out twice.
  const apLOG_CALL *GetLogCall(int32_t id) const { return calls_.Get(id); }
  // Calls registered since the last start (ids FirstLogCallId() onwards).
  int32_t LogCallCount() const {
    return callNext_.load(std::memory_order_acquire) - callBase_.load(std::memory_order_acquire);
  }
  int32_t FirstLogCallId() const { return callBase_.load(std::memory_order_acquire); }

  // Writing
  bool IsLogCallEnabled(int32_t id) const {
    const apLOG_CALL *c = calls_.Get(id);
    return c && c->Mask() != 0;
  }
  apLOG_MESSAGE BeginMessage(int32_t id);
  void EndMessage(apLOG_MESSAGE &m);
  // One whole message from C varargs, read by the declared types.
  void WriteMessage(int32_t id, ...);
  void WriteMessageV(int32_t id, va_list args);
  // Records of a fixed argument shape (see apRegisterLogCall5 and
  // apRegisterLogCallLD): int, text, int, text, text; and an 8-byte integer
  // (or pointer) with a double.
  void Write5(int32_t id, int32_t a, const char *b, int32_t c, const char *d, const char *e);
  void WriteLD(int32_t id, int64_t a, double b);
  // One message whose only argument is text.
  void LogStr(int32_t id, const char *text);
  // Delivers everything pending to every handler. A call made from inside a
  // handler (the same thread already delivering) returns at once: its
  // records wait for the next update.
  void Update();
  // Messages dropped because the block pool was exhausted or a record was
  // larger than a block.
  uint64_t DroppedMessages() const { return dropped_.load(std::memory_order_relaxed); }
  int64_t Sequence() const { return sequence_.load(std::memory_order_relaxed); }

  // Handlers and loggers
  // Gives the handler a free bit and stores it under the name (a handler
  // already stored under that name stays alive and keeps its bit). Refused,
  // with the handler destroyed, when all 32 bits are taken.
  bool AddHandler(const char *name, LogHandler *handler, std::string *error);
  LogHandler *FindHandler(const char *name) const;
  // Name of the first handler whose IsSameConfig accepts the entry, or "".
  std::string FindHandlerByConfig(const dsJSON &entry) const;
  // Every handler in creation order, with its name.
  const std::vector<std::pair<std::string, LogHandler *>> &Handlers() const { return handlers_; }
  void AddLogger(apLOG_LOGGER *logger);
  const std::vector<apLOG_LOGGER *> &Loggers() const { return loggers_; }
  void AddPlugin(apLOG_PLUGIN *plugin);
  void RunPlugins();
  void RecomputeMask(apLOG_CALL *call);
  void RecomputeAllMasks();
  // Held by every update; changes of handlers, loggers and masks take it.
  std::recursive_mutex &UpdateLock() { return updateLock_; }
  // Shutdown: handlers and loggers destroyed, calls retired (out of the
  // table, kept allocated until the logger is destroyed, their ids never
  // reused), pending records discarded, the initialised flag cleared.
  void Clear();

  // Settings read at start-up
  // Atomic: a start sets them while threads that began a message before the
  // last shutdown may still be reading them.
  std::atomic<int32_t> logMaxMsgsBeforeUpdate{1000};
  std::atomic<bool> crashOnInvalidLogFormat{false};
  char sessionId[40] = {};

  // Block pool limit, for tests that must exhaust it cheaply (0 = the whole
  // pool).
  static void SetBlockLimitForTest(int blocks);

private:
  friend struct apLOG_WRITER_HOLDER;
  struct CATEGORIES;
  struct CALL_MAP;

  apLOG_WRITER *ThreadWriter();
  void DeliverLocked();
  void DiscardPending();
  void ReportFormatFailure(const std::string &checkerText, const std::string &format);

  uint32_t startTick_ = 0;
  int64_t startTime_ = 0;

  // Log calls: the map guarded by its lock, the id table read without one.
  // The ids of the current run are callBase_ up to callNext_; calls of
  // earlier runs wait in retiredCalls_ (under the map's lock), since a
  // thread may still hold one it read just before the restart.
  CALL_MAP *callMap_;
  apLOG_STABLE_TABLE<apLOG_CALL> calls_;
  std::atomic<int32_t> callBase_{0};
  std::atomic<int32_t> callNext_{0};
  std::vector<apLOG_CALL *> retiredCalls_;

  CATEGORIES *categories_;
  apLOG_STABLE_TABLE<const char> categoryTexts_;

  std::atomic<int64_t> sequence_{0};
  std::atomic<int64_t> sequenceAtUpdate_{0};
  std::atomic<uint64_t> dropped_{0};

  // Every writer of a living (or not yet collected) thread.
  std::mutex writersLock_;
  std::vector<apLOG_WRITER *> writers_;
  std::atomic<int32_t> nextWriterId_{0};

  // Held by every update and by every change of handlers, loggers and masks.
  std::recursive_mutex updateLock_;
  std::vector<std::pair<std::string, LogHandler *>> handlers_;
  uint32_t usedBits_ = 0;
  std::vector<apLOG_LOGGER *> loggers_;
  std::vector<apLOG_PLUGIN *> plugins_;
};

// The logger singleton, built on first use.
apLOGGER &apGetLogger();
