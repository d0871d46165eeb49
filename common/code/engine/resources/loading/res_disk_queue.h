// The disk request queue every resource read of the running game goes
// through: callers describe a byte range of a file and get a handle at once;
// a disk thread opens and reads the ranges (at most 16 at a time, within a
// budget of queue-allocated buffer bytes, by priority and then by position)
// and a completion worker runs the follow-up work, so the disk thread never
// runs game code.
#pragma once

#include <cstdint>

#include "common/ap/fio/ap_async_io.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_future.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"

class apSERVICE_REGISTRY;
class resLOADING_DISK_QUEUE;
class resDISK_REQUEST;

// What a finished read delivers through Wait: the bytes and their count.
struct resDISK_READ_RESULT {
  void *buffer = nullptr;
  int64_t size = 0;
};

// Request states; 3 to 5 are "finished".
enum : int32_t {
  resDISK_QUEUED = 1,
  resDISK_STARTED = 2,
  resDISK_DONE = 3,
  resDISK_FAILED = 4,
  resDISK_CANCELLED = 5,
};

// Status codes of failed (state 4) and cancelled (state 5) requests.
enum : int32_t {
  resDISK_STATUS_CANCELLED = 1,    // with state 5
  resDISK_STATUS_NOT_OPENED = 2,   // the file did not open
  resDISK_STATUS_READ_FAILED = 3,  // a read did not start, or the system failed it
  resDISK_STATUS_PAST_END = 4,     // the range runs past the end of the file
  resDISK_STATUS_NO_MEMORY = 5,    // the queue could not allocate the buffer
};

// Run once when a request finishes and nobody is inside Wait, on the thread
// that finished it (normally the disk thread: hand real work to the
// completion worker).
typedef dsCALLABLE<void(resDISK_REQUEST &)> resDISK_ON_COMPLETE;

// The caller's description of one read; copied by AddRequest.
struct resDISK_REQUEST_DESC {
  dsSTRING fileName;
  int64_t offset = 0;
  int64_t size = 0;
  void *buffer = nullptr;  // null: the queue allocates, and frees with the request
  int32_t priority = 0;    // higher first
  resDISK_ON_COMPLETE onComplete;
};

// Shared by the queue and its requests, so that a buffer freed after the
// queue is gone does not touch it.
struct resDISK_BUDGET {
  volatile int64_t bytesInFlight = 0;
  volatile int32_t refCount = 1;
};

/*
  resDISK_REQUEST: one read, reference-counted (the creator holds the first
  reference). The disk thread owns every field but the result, which its own
  lock guards, and the counters, which change atomically. A buffer the queue
  allocated stays valid as long as someone holds the request.
*/
class resDISK_REQUEST {
public:
  void AddRef();
  void Release();

  // State
  int32_t GetState() const { return __atomic_load_n(&state_, __ATOMIC_ACQUIRE); }
  int32_t GetStatus() const { return __atomic_load_n(&status_, __ATOMIC_ACQUIRE); }
  bool IsFinished() const { return GetState() >= resDISK_DONE; }
  // The order in which the disk thread started its requests (0 first); -1
  // while queued. Lets tools and tests see the queue's ordering.
  int64_t GetStartSequence() const { return __atomic_load_n(&startSequence_, __ATOMIC_ACQUIRE); }

  // The range and its destination
  const dsSTRING &GetFileName() const { return fileName_; }
  int64_t GetOffset() const { return offset_; }
  int64_t GetSize() const { return size_; }
  void *GetBuffer() const { return buffer_; }
  int32_t GetPriority() const { return priority_; }

  // Asks the disk thread to end the request as cancelled (state 5, status 1).
  void Cancel();
  // Blocks until the request has finished; the future then holds the bytes,
  // or fails with the status as its code.
  dsFUTURE<resDISK_READ_RESULT> Wait();

  // Ending a request (disk thread, or whoever owns the request's reading).
  void Complete();
  void Fail(int32_t code);
  void Abort();
  void SetState(int32_t value) { __atomic_store_n(&state_, value, __ATOMIC_RELEASE); }

private:
  friend class resLOADING_DISK_QUEUE;
  resDISK_REQUEST(resLOADING_DISK_QUEUE *queue, const resDISK_REQUEST_DESC &desc);
  ~resDISK_REQUEST();
  resDISK_REQUEST(const resDISK_REQUEST &) = delete;
  resDISK_REQUEST &operator=(const resDISK_REQUEST &) = delete;

  void Finish();
  void ReleaseFile(bool freeBuffer);
  void End(int32_t state, int32_t status);

  volatile int32_t refCount_ = 1;
  dsSTRING fileName_;
  int64_t offset_;
  int64_t size_;
  void *buffer_;
  int32_t priority_;
  resDISK_ON_COMPLETE onComplete_;
  volatile int32_t state_ = resDISK_QUEUED;
  volatile int32_t status_ = 0;
  uint32_t sortHash_ = 0;
  int32_t sortPriority_ = 0;
  int64_t sortPosition_ = 0;
  volatile int64_t startSequence_ = -1;
  int64_t readOffset_ = 0;
  int64_t remaining_ = 0;
  uint8_t *writePointer_ = nullptr;
  bool readInFlight_ = false;
  bool ownsBuffer_;
  bool bufferCounted_ = false;  // its size is in the budget
  osASYNC_HANDLE fileHandle_ = nullptr;
  osASYNC_REQUEST ioRecord_;
  osCRITICAL_SECTION lock_;
  dsFUTURE_SOURCE<resDISK_READ_RESULT> result_;
  bool resolved_ = false;
  osHANDLE doneEvent_;
  volatile int32_t waiters_ = 0;
  resLOADING_DISK_QUEUE *queue_;
  resDISK_BUDGET *budget_;
};

/*
  resDISK_REQUEST_HANDLE: what AddRequest gives back; a counted reference to
  the request. Dropping the last reference (handles and the queue's own)
  frees a buffer the queue allocated.
*/
class resDISK_REQUEST_HANDLE {
public:
  resDISK_REQUEST_HANDLE() = default;
  explicit resDISK_REQUEST_HANDLE(resDISK_REQUEST *request);  // takes a new reference
  resDISK_REQUEST_HANDLE(const resDISK_REQUEST_HANDLE &other);
  resDISK_REQUEST_HANDLE(resDISK_REQUEST_HANDLE &&other) noexcept;
  resDISK_REQUEST_HANDLE &operator=(resDISK_REQUEST_HANDLE other);
  ~resDISK_REQUEST_HANDLE() { Release(); }

  bool IsValid() const { return request_ != nullptr; }
  resDISK_REQUEST *Get() const { return request_; }
  resDISK_REQUEST *operator->() const { return request_; }
  void Release();

  void Cancel() { request_->Cancel(); }
  dsFUTURE<resDISK_READ_RESULT> Wait() { return request_->Wait(); }
  bool IsFinished() const { return request_->IsFinished(); }

private:
  resDISK_REQUEST *request_ = nullptr;
};

// Work the completion worker runs; reference-counted, deleted through the
// destructor when the last reference goes.
class resCOMPLETION_TASK {
public:
  virtual ~resCOMPLETION_TASK() = default;
  virtual void Run() = 0;
  void AddRef();
  void Release();

private:
  volatile int32_t refCount_ = 1;
};

/*
  resCOMPLETION_WORKER: a thread running pushed tasks in FIFO order. The ring
  grows by half when full, up to capacity tasks; a push beyond that waits in
  15 ms steps for room. A stopped worker drops what it holds and refuses
  further pushes.
*/
class resCOMPLETION_WORKER {
public:
  explicit resCOMPLETION_WORKER(int32_t capacity);
  ~resCOMPLETION_WORKER();  // stops and waits for the thread
  resCOMPLETION_WORKER(const resCOMPLETION_WORKER &) = delete;
  resCOMPLETION_WORKER &operator=(const resCOMPLETION_WORKER &) = delete;

  bool StartThread();
  // Takes a new reference to the task; false when the worker has stopped.
  bool Push(resCOMPLETION_TASK *task);
  // Runs the oldest task on the calling thread; with wait, waits for one
  // until the worker stops. False when none was run.
  bool RunOne(bool wait);
  void Stop();
  int32_t GetCount();

private:
  static void ThreadMain(void *self);
  resCOMPLETION_TASK *TakeLocked(bool wait);

  dsARRAY<resCOMPLETION_TASK *> ring_;
  int32_t head_ = 0;
  int32_t tail_ = 0;
  int32_t count_ = 0;
  int32_t capacity_;
  osCOND_VAR lock_;
  osHANDLE thread_ = nullptr;
  bool stop_ = false;
};

// Tunables of the queue; the defaults are the game's.
struct resDISK_QUEUE_LIMITS {
  int32_t maxActive = 16;                      // reads opened or in flight at once
  int64_t maxBytesInFlight = 1500ll << 20;     // bytes of queue-allocated buffers
  int32_t maxReadBytes = 1 << 30;              // longest single system read; longer ranges are split
  int32_t maxIdleFilesInPakMode = 256;         // idle handles kept open in pak mode
  int32_t completionCapacity = 1024;           // tasks the completion worker holds
};

/*
  resLOADING_DISK_QUEUE: one per process, found through the service registry.
  Callers on any thread add, cancel and wait; the disk thread owns the
  pending and active lists and does all opening, reading and finishing.
  Locks (never two at once): incoming_ for new requests and the stop flag,
  cancelLock_ for cancellations, openFilesLock_ for the shared handles.
*/
class resLOADING_DISK_QUEUE {
public:
  resLOADING_DISK_QUEUE();
  explicit resLOADING_DISK_QUEUE(const resDISK_QUEUE_LIMITS &limits);
  ~resLOADING_DISK_QUEUE();  // stops the threads when running
  resLOADING_DISK_QUEUE(const resLOADING_DISK_QUEUE &) = delete;
  resLOADING_DISK_QUEUE &operator=(const resLOADING_DISK_QUEUE &) = delete;

  // Threads. Start gives 1, or 0 when the completion worker's thread did
  // not start (then no disk thread is started either). Requests added
  // before Start wait for it.
  int32_t Start(bool pakMode);
  void Stop();
  bool IsRunning() const { return thread_ != nullptr; }

  // Requests
  resDISK_REQUEST_HANDLE AddRequest(const resDISK_REQUEST_DESC &desc);
  // Reads the whole file in 4 MB requests whose bytes are dropped, so that
  // the system's cache holds it. False when its size cannot be had.
  bool PrefetchFile(const char *fileName);
  // Disk thread: waits until an active read completes or a request comes,
  // at most timeoutMs.
  void WaitForWork(int32_t timeoutMs);

  // Wiring for the callers that submit and connect requests
  osCRITICAL_SECTION *GetSubmitLock() { return &submitLock_; }
  resCOMPLETION_WORKER *GetCompletionWorker() { return completionWorker_; }
  void SetPakManager(void *pakManager) { pakManager_ = pakManager; }
  void *GetPakManager() const { return pakManager_; }
  bool IsPakMode() const { return pakMode_; }

  // Counters, safe from any thread
  const resDISK_QUEUE_LIMITS &GetLimits() const { return limits_; }
  int64_t GetBytesInFlight() const { return __atomic_load_n(&budget_->bytesInFlight, __ATOMIC_ACQUIRE); }
  int32_t GetActiveCount() const { return __atomic_load_n(&activeCount_, __ATOMIC_ACQUIRE); }
  int32_t GetPeakActiveCount() const { return __atomic_load_n(&peakActive_, __ATOMIC_ACQUIRE); }
  int32_t GetOpenFileCount();

private:
  friend class resDISK_REQUEST;
  static void ThreadMain(void *self);
  void Dispatch();
  void Collect();
  bool Open(resDISK_REQUEST *request);
  void Pump(resDISK_REQUEST *request);
  void Clear();
  void CancelLater(resDISK_REQUEST *request);
  void ReleaseHandle(const dsSTRING &fileName);
  void PublishActiveCount();

  struct OPEN_FILE {
    osASYNC_HANDLE handle = nullptr;
    int32_t users = 0;
  };

  resDISK_QUEUE_LIMITS limits_;
  resDISK_BUDGET *budget_;
  bool stop_ = false;
  bool stopped_ = false;  // the disk thread has cleared the lists for good
  dsARRAY<resDISK_REQUEST *> active_;
  dsARRAY<resDISK_REQUEST *> pending_;
  dsARRAY<resDISK_REQUEST *> incoming_;
  osCOND_VAR incomingLock_;
  dsARRAY<resDISK_REQUEST *> cancelled_;
  osCRITICAL_SECTION cancelLock_;
  dsHASH_MAP<dsSTRING, OPEN_FILE> openFiles_;
  osCRITICAL_SECTION openFilesLock_;
  osHANDLE thread_ = nullptr;
  osCRITICAL_SECTION submitLock_;
  bool pakMode_ = false;
  resCOMPLETION_WORKER *completionWorker_ = nullptr;
  void *pakManager_ = nullptr;
  int64_t nextStartSequence_ = 0;
  volatile int32_t activeCount_ = 0;
  volatile int32_t peakActive_ = 0;
};

// Start-up: creates the queue, starts it in pak mode or not, and puts it in
// the registry, which owns it from then on. False (with an error logged) when
// it did not start.
bool resLoadingDiskQueueCreate(apSERVICE_REGISTRY &registry, bool pakMode);
