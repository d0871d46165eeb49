// strm2LOADER: the one background worker of texture streaming, with its
// pending and live queues of load requests and finishing callbacks.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

/*
  strm2STREAM_ENTRY: what the loader needs of a stream entry. The streamer's
  entry derives from it.

  state and flags are the words the streamer, the loader's worker and the
  texture side share. A state change that ends work on the entry (loaded,
  reloaded, callback run) is a release store, and whoever reads that state
  reads it with acquire, so what the work wrote (the texture's levels, the
  callback's effects) is visible once the state says so. Flag changes are
  single read-modify-write operations, so two threads setting different bits
  never lose one.
*/
class strm2STREAM_ENTRY {
public:
  enum : int32_t { FLAG_RELOAD = 0x2000 };
  enum : int32_t {
    STATE_IDLE = 0,
    STATE_POSTED = 1,
    STATE_CALLBACK_POSTED = 2,
    STATE_LOADING = 3,
    STATE_LOADED = 4,
    STATE_RELOADED = 5,
  };
  virtual ~strm2STREAM_ENTRY() = default;
  // Higher is served first. An integer: the texture streamer packs an
  // importance class into the top byte and a report count into the low bits,
  // which a float's 24-bit mantissa would round away.
  virtual uint32_t GetPriority() = 0;
  virtual bool Load(int32_t kind) = 0;
  virtual void Finish(int32_t kind) = 0;

  // State
  int32_t GetState() const { return state.load(std::memory_order_acquire); }
  void SetState(int32_t s) { state.store(s, std::memory_order_release); }

  // Flags
  void SetFlags(int32_t bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
  void ClearFlags(int32_t bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }
  bool HasFlags(int32_t bits) const { return (flags.load(std::memory_order_acquire) & bits) == bits; }
  int32_t GetFlags() const { return flags.load(std::memory_order_acquire); }

  std::atomic<int32_t> state{STATE_IDLE};
  std::atomic<int32_t> flags{0};
  // Read and written only by the thread that posts and commits (the streamer's).
  bool deferCommit = false;
};

/*
  strm2LOADER: posted work becomes visible to the worker only at Start (once
  per frame). The worker runs every callback, then serves the one waiting
  request of highest priority per wake-up.
*/
class strm2LOADER {
public:
  struct RECORD {
    strm2STREAM_ENTRY *entry;
    int32_t kind;
  };

  strm2LOADER();
  ~strm2LOADER();

  void PostRequest(strm2STREAM_ENTRY *entry, int32_t kind, bool deferCommit);
  void PostCallback(strm2STREAM_ENTRY *entry, int32_t kind);
  void Cancel(strm2STREAM_ENTRY *entry);
  void Start();
  void StopAndFlush();
  void SetRunning(bool run);
  bool WaitState(bool run);
  void RunCallbacks();

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  bool HasThread() const { return thread_ != nullptr; }
  int32_t GetThreadId() const { return threadId_.load(std::memory_order_acquire); }
  int32_t GetQueuedRequests();

  // The worker loop (the thread's routine).
  void WorkerLoop();

private:
  void MovePending();

  dsARRAY<RECORD> pendingCallbacks_;
  dsARRAY<RECORD> pendingRequests_;
  dsARRAY<RECORD> callbacks_;
  dsARRAY<RECORD> requests_;
  osCRITICAL_SECTION mainLock_;
  osCRITICAL_SECTION requestLock_;
  osCRITICAL_SECTION callbackLock_;
  osCRITICAL_SECTION spareLock_;
  osHANDLE thread_;
  std::atomic<int32_t> threadId_;
  osHANDLE workEvent_;
  osHANDLE idleEvent_;
  // Written under the request lock (or the main lock on the way out); read
  // without one by IsRunning and the worker's quit check.
  std::atomic<bool> running_;
  std::atomic<bool> quit_;
};

// The process's loader: Create replaces (and destroys) an earlier one.
strm2LOADER *strm2CreateLoader();
strm2LOADER *strm2GetLoader();
void strm2DestroyLoader();
