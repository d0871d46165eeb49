// strm2LOADER: the one background worker of texture streaming, with its
// pending and live queues of load requests and finishing callbacks.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

/*
  strm2STREAM_ENTRY: what the loader needs of a stream entry. The streamer's
  entry derives from it; state is read by the streamer in its own frame pass.
*/
class strm2STREAM_ENTRY {
public:
  enum : int32_t { FLAG_RELOAD = 0x2000 };
  virtual ~strm2STREAM_ENTRY() = default;
  // Higher is served first. An integer: the texture streamer packs an
  // importance class into the top byte and a report count into the low bits,
  // which a float's 24-bit mantissa would round away.
  virtual uint32_t GetPriority() = 0;
  virtual bool Load(int32_t kind) = 0;
  virtual void Finish(int32_t kind) = 0;

  volatile int32_t state = 0;  // 0 idle, 1 posted, 2 callback posted, 3 loading, 4 loaded, 5 reloaded
  volatile int32_t flags = 0;
  volatile int32_t spinLock = 0;
  bool deferCommit = false;

  // Flags change only under the entry's spin lock (the streamer, the loader
  // thread and the texture side all touch them).
  void SetFlags(int32_t bits);
  void ClearFlags(int32_t bits);
  bool HasFlags(int32_t bits) const { return (flags & bits) == bits; }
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

  bool IsRunning() const { return running_ != 0; }
  bool HasThread() const { return thread_ != nullptr; }
  int32_t GetThreadId() const { return threadId_; }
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
  volatile int32_t threadId_;
  osHANDLE workEvent_;
  osHANDLE idleEvent_;
  volatile int32_t running_;
  volatile int32_t quit_;
};

// The process's loader: Create replaces (and destroys) an earlier one.
strm2LOADER *strm2CreateLoader();
strm2LOADER *strm2GetLoader();
void strm2DestroyLoader();
