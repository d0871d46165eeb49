// The disk request queue: requests and their handles, the completion worker,
// and the disk thread's dispatch (collect, sort, open, pump, finish).
//
// Reads go through the OS layer's asynchronous reads (positioned reads on its
// worker threads). The disk position of a loose file is not probed: without
// paks every request sorts at position 0, so priority and the name hash
// decide, which keeps requests of one file together.
#include "engine/resources/loading/res_disk_queue.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_hash.h"
#include "common/ds/ds_sort.h"

namespace {

const char kChannel[] = "res/loading";
const char kTimeChannel[] = "loading_time";
constexpr int32_t kThreadStack = 0x20000;
constexpr int32_t kWakeMs = 10;
constexpr int32_t kWorkerWaitMs = 15;
constexpr int64_t kPrefetchBytes = 0x400000;

void BudgetRelease(resDISK_BUDGET *budget) {
  if (apAtomicDecrement(&budget->refCount) == 0) delete budget;
}

// Everything in list, which is left empty; lock guards it.
dsARRAY<resDISK_REQUEST *> TakeAll(dsARRAY<resDISK_REQUEST *> &list, osCRITICAL_SECTION *lock) {
  dsARRAY<resDISK_REQUEST *> taken;
  osEnterCriticalSection(lock);
  taken = static_cast<dsARRAY<resDISK_REQUEST *> &&>(list);
  list.Clear();
  osLeaveCriticalSection(lock);
  return taken;
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

resDISK_REQUEST::resDISK_REQUEST(resLOADING_DISK_QUEUE *queue, const resDISK_REQUEST_DESC &desc)
    : fileName_(desc.fileName),
      offset_(desc.offset),
      size_(desc.size),
      buffer_(desc.buffer),
      priority_(desc.priority),
      onComplete_(desc.onComplete),
      ownsBuffer_(desc.buffer == nullptr),
      queue_(queue),
      budget_(queue->budget_) {
  apAtomicIncrement(&budget_->refCount);
  std::memset(static_cast<void *>(&ioRecord_), 0, sizeof(ioRecord_));
  osAsyncRequestUseEvent(&ioRecord_, true);
  osInitCriticalSection(&lock_);
  doneEvent_ = osCreateEvent(false);
}

resDISK_REQUEST::~resDISK_REQUEST() {
  ReleaseFile(true);
  osCloseHandle(doneEvent_);
  osDeleteCriticalSection(&lock_);
  osAsyncRequestUseEvent(&ioRecord_, false);
  BudgetRelease(budget_);
}

void resDISK_REQUEST::AddRef() { apAtomicIncrement(&refCount_); }

void resDISK_REQUEST::Release() {
  if (apAtomicDecrement(&refCount_) == 0) delete this;
}

void resDISK_REQUEST::Cancel() {
  // A finished request stays finished; this also keeps a handle that outlives
  // its queue from reaching it.
  if (IsFinished()) return;
  queue_->CancelLater(this);
}

dsFUTURE<resDISK_READ_RESULT> resDISK_REQUEST::Wait() {
  osEnterCriticalSection(&lock_);
  if (!resolved_) {
    osLeaveCriticalSection(&lock_);
    apAtomicIncrement(&waiters_);
    osWaitForObject(doneEvent_, osINFINITE);
    apAtomicDecrement(&waiters_);
    osEnterCriticalSection(&lock_);
    if (!resolved_) {
      int32_t state = GetState();
      if (state == resDISK_FAILED || state == resDISK_CANCELLED) result_.Fail(GetStatus(), dsSTRING_REF(""));
      else result_.Fulfil(resDISK_READ_RESULT{buffer_, size_});
      resolved_ = true;
    }
  }
  dsFUTURE<resDISK_READ_RESULT> future = result_.GetFuture();
  osLeaveCriticalSection(&lock_);
  return future;
}

void resDISK_REQUEST::End(int32_t state, int32_t status) {
  __atomic_store_n(&status_, status, __ATOMIC_RELEASE);
  SetState(state);
  Finish();
}

void resDISK_REQUEST::Complete() { End(resDISK_DONE, 0); }
void resDISK_REQUEST::Fail(int32_t code) { End(resDISK_FAILED, code); }
void resDISK_REQUEST::Abort() { End(resDISK_CANCELLED, resDISK_STATUS_CANCELLED); }

void resDISK_REQUEST::Finish() {
  if (readInFlight_) {
    osFileCancelIOAsync(fileHandle_, &ioRecord_);
    readInFlight_ = false;
  }
  int32_t waiting = __atomic_load_n(&waiters_, __ATOMIC_ACQUIRE);
  osSetEvent(doneEvent_);
  if (waiting == 0 && onComplete_) {
    resDISK_ON_COMPLETE callback = static_cast<resDISK_ON_COMPLETE &&>(onComplete_);
    onComplete_ = nullptr;
    callback(*this);
  }
  ReleaseFile(false);
}

void resDISK_REQUEST::ReleaseFile(bool freeBuffer) {
  if (freeBuffer && ownsBuffer_ && buffer_) {
    apFree(buffer_);
    buffer_ = nullptr;
    if (bufferCounted_) apAtomicAdd64(&budget_->bytesInFlight, -size_);
    bufferCounted_ = false;
  }
  if (!fileHandle_) return;
  queue_->ReleaseHandle(fileName_);
  fileHandle_ = nullptr;
}

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

resDISK_REQUEST_HANDLE::resDISK_REQUEST_HANDLE(resDISK_REQUEST *request) : request_(request) {
  if (request_) request_->AddRef();
}
resDISK_REQUEST_HANDLE::resDISK_REQUEST_HANDLE(const resDISK_REQUEST_HANDLE &other) : request_(other.request_) {
  if (request_) request_->AddRef();
}
resDISK_REQUEST_HANDLE::resDISK_REQUEST_HANDLE(resDISK_REQUEST_HANDLE &&other) noexcept : request_(other.request_) {
  other.request_ = nullptr;
}
resDISK_REQUEST_HANDLE &resDISK_REQUEST_HANDLE::operator=(resDISK_REQUEST_HANDLE other) {
  resDISK_REQUEST *mine = request_;
  request_ = other.request_;
  other.request_ = mine;
  return *this;
}
void resDISK_REQUEST_HANDLE::Release() {
  if (request_) request_->Release();
  request_ = nullptr;
}

// ---------------------------------------------------------------------------
// Completion worker
// ---------------------------------------------------------------------------

void resCOMPLETION_TASK::AddRef() { apAtomicIncrement(&refCount_); }
void resCOMPLETION_TASK::Release() {
  if (apAtomicDecrement(&refCount_) == 0) delete this;
}

resCOMPLETION_WORKER::resCOMPLETION_WORKER(int32_t capacity) : capacity_(capacity > 0 ? capacity : 1), lock_("") {}

resCOMPLETION_WORKER::~resCOMPLETION_WORKER() { Stop(); }

bool resCOMPLETION_WORKER::StartThread() {
  if (thread_) return true;
  thread_ = osCreateThread(&ThreadMain, this, "", kThreadStack);
  return thread_ != nullptr;
}

bool resCOMPLETION_WORKER::Push(resCOMPLETION_TASK *task) {
  lock_.Enter();
  for (;;) {
    if (stop_) {
      lock_.Leave();
      return false;
    }
    if (count_ < capacity_) break;
    lock_.Sleep(kWorkerWaitMs);
  }
  int32_t length = ring_.Length();
  if (count_ == length) {
    // Grow by half (16 at first), keeping the FIFO order from the head.
    int32_t grown = length + length / 2;
    if (grown < 16) grown = 16;
    if (grown > capacity_) grown = capacity_;
    dsARRAY<resCOMPLETION_TASK *> ring;
    ring.Resize(grown, nullptr);
    for (int32_t i = 0; i < count_; ++i) ring[i] = ring_[(head_ + i) % length];
    ring_ = static_cast<dsARRAY<resCOMPLETION_TASK *> &&>(ring);
    head_ = 0;
    tail_ = count_;
    length = grown;
  }
  task->AddRef();
  ring_[tail_] = task;
  tail_ = (tail_ + 1) % length;
  ++count_;
  lock_.WakeAll();
  lock_.Leave();
  return true;
}

resCOMPLETION_TASK *resCOMPLETION_WORKER::TakeLocked(bool wait) {
  while (count_ == 0) {
    if (!wait || stop_) return nullptr;
    lock_.Sleep(kWorkerWaitMs);
  }
  resCOMPLETION_TASK *task = ring_[head_];
  ring_[head_] = nullptr;
  head_ = (head_ + 1) % ring_.Length();
  --count_;
  lock_.WakeAll();
  return task;
}

bool resCOMPLETION_WORKER::RunOne(bool wait) {
  lock_.Enter();
  resCOMPLETION_TASK *task = TakeLocked(wait);
  lock_.Leave();
  if (!task) return false;
  task->Run();
  task->Release();
  return true;
}

void resCOMPLETION_WORKER::ThreadMain(void *self) {
  resCOMPLETION_WORKER *worker = static_cast<resCOMPLETION_WORKER *>(self);
  for (;;) {
    worker->lock_.Enter();
    while (worker->count_ == 0 && !worker->stop_) worker->lock_.Sleep(kWorkerWaitMs);
    if (worker->stop_) {
      worker->lock_.Leave();
      return;
    }
    resCOMPLETION_TASK *task = worker->TakeLocked(false);
    worker->lock_.Leave();
    task->Run();
    task->Release();
  }
}

void resCOMPLETION_WORKER::Stop() {
  dsARRAY<resCOMPLETION_TASK *> dropped;
  lock_.Enter();
  stop_ = true;
  while (count_ > 0) dropped.Add(TakeLocked(false));
  lock_.WakeAll();
  lock_.Leave();
  // Released outside the lock: a task's destructor is the caller's code.
  for (resCOMPLETION_TASK *task : dropped) task->Release();
  if (thread_) {
    osWaitForObject(thread_, osINFINITE);
    osCloseHandle(thread_);
    thread_ = nullptr;
  }
}

int32_t resCOMPLETION_WORKER::GetCount() {
  lock_.Enter();
  int32_t n = count_;
  lock_.Leave();
  return n;
}

// ---------------------------------------------------------------------------
// Queue: callers' side
// ---------------------------------------------------------------------------

resLOADING_DISK_QUEUE::resLOADING_DISK_QUEUE() : resLOADING_DISK_QUEUE(resDISK_QUEUE_LIMITS()) {}

resLOADING_DISK_QUEUE::resLOADING_DISK_QUEUE(const resDISK_QUEUE_LIMITS &limits)
    : limits_(limits), budget_(new resDISK_BUDGET()), incomingLock_("resLOADING_DISK_QUEUE") {
  if (limits_.maxActive < 1) limits_.maxActive = 1;
  if (limits_.maxReadBytes < 1) limits_.maxReadBytes = 1;
  osInitCriticalSection(&cancelLock_);
  osInitCriticalSection(&openFilesLock_);
  osInitCriticalSection(&submitLock_);
}

resLOADING_DISK_QUEUE::~resLOADING_DISK_QUEUE() {
  if (thread_) Stop();
  // Never started, or stopped: whatever is still held is ended here, so no
  // waiter is left behind.
  Clear();
  if (completionWorker_) {
    completionWorker_->Stop();
    delete completionWorker_;
    completionWorker_ = nullptr;
  }
  osDeleteCriticalSection(&cancelLock_);
  osDeleteCriticalSection(&openFilesLock_);
  osDeleteCriticalSection(&submitLock_);
  BudgetRelease(budget_);
}

int32_t resLOADING_DISK_QUEUE::Start(bool pakMode) {
  if (thread_) return 1;
  pakMode_ = pakMode;
  if (!completionWorker_) completionWorker_ = new resCOMPLETION_WORKER(limits_.completionCapacity);
  if (!completionWorker_->StartThread()) {
    delete completionWorker_;
    completionWorker_ = nullptr;
    return 0;
  }
  thread_ = osCreateThread(&ThreadMain, this, "", kThreadStack);
  if (!thread_) {
    completionWorker_->Stop();
    delete completionWorker_;
    completionWorker_ = nullptr;
    return 0;
  }
  return 1;
}

void resLOADING_DISK_QUEUE::Stop() {
  if (thread_) {
    incomingLock_.Enter();
    stop_ = true;
    incomingLock_.WakeAll();
    incomingLock_.Leave();
    osWaitForObject(thread_, osINFINITE);
    osCloseHandle(thread_);
    thread_ = nullptr;
  }
  if (completionWorker_) {
    completionWorker_->Stop();
    delete completionWorker_;
    completionWorker_ = nullptr;
  }
}

resDISK_REQUEST_HANDLE resLOADING_DISK_QUEUE::AddRequest(const resDISK_REQUEST_DESC &desc) {
  resDISK_REQUEST *request = new resDISK_REQUEST(this, desc);
  resDISK_REQUEST_HANDLE handle(request);
  request->SetState(resDISK_QUEUED);
  incomingLock_.Enter();
  bool accepted = !stopped_;
  if (accepted) {
    request->AddRef();
    incoming_.Add(request);
    incomingLock_.WakeAll();
  }
  incomingLock_.Leave();
  // A stopped queue reads nothing more: the request ends at once instead of
  // leaving its waiter asleep for good.
  if (!accepted) request->Abort();
  request->Release();  // the creator's reference now lives in the handle
  return handle;
}

bool resLOADING_DISK_QUEUE::PrefetchFile(const char *fileName) {
  int64_t size = osFileGetSize(fileName);
  if (size < 0) return false;
  for (int64_t offset = 0; offset < size; offset += kPrefetchBytes) {
    resDISK_REQUEST_DESC desc;
    desc.fileName = fileName;
    desc.offset = offset;
    desc.size = size - offset < kPrefetchBytes ? size - offset : kPrefetchBytes;
    AddRequest(desc);  // the handle is dropped at once; the queue keeps the request
  }
  return true;
}

void resLOADING_DISK_QUEUE::CancelLater(resDISK_REQUEST *request) {
  request->AddRef();
  osEnterCriticalSection(&cancelLock_);
  cancelled_.Add(request);
  osLeaveCriticalSection(&cancelLock_);
}

int32_t resLOADING_DISK_QUEUE::GetOpenFileCount() {
  osEnterCriticalSection(&openFilesLock_);
  int32_t n = openFiles_.Count();
  osLeaveCriticalSection(&openFilesLock_);
  return n;
}

void resLOADING_DISK_QUEUE::ReleaseHandle(const dsSTRING &fileName) {
  osASYNC_HANDLE closing = nullptr;
  osEnterCriticalSection(&openFilesLock_);
  OPEN_FILE *file = openFiles_.FindValue(fileName);
  if (file && --file->users <= 0) {
    // In pak mode the few big files stay open for the next request; loose
    // files are many and read once, so their handles go at once.
    bool keep = pakMode_ && openFiles_.Count() <= limits_.maxIdleFilesInPakMode;
    if (!keep) {
      closing = file->handle;
      openFiles_.Remove(fileName);
    }
  }
  osLeaveCriticalSection(&openFilesLock_);
  if (closing) osFileCloseAsyncHandle(closing);
}

bool resLoadingDiskQueueCreate(apSERVICE_REGISTRY &registry, bool pakMode) {
  resLOADING_DISK_QUEUE *queue = new resLOADING_DISK_QUEUE();
  if (!queue->Start(pakMode)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Disk request queue did not start its threads");
    delete queue;
    return false;
  }
  return registry.Put(queue);
}

// ---------------------------------------------------------------------------
// Queue: the disk thread
// ---------------------------------------------------------------------------

void resLOADING_DISK_QUEUE::ThreadMain(void *self) {
  resLOADING_DISK_QUEUE *queue = static_cast<resLOADING_DISK_QUEUE *>(self);
  for (;;) {
    queue->WaitForWork(kWakeMs);
    queue->incomingLock_.Enter();
    bool stop = queue->stop_;
    queue->incomingLock_.Leave();
    if (stop) {
      queue->Clear();
      return;
    }
    queue->Dispatch();
  }
}

void resLOADING_DISK_QUEUE::WaitForWork(int32_t timeoutMs) {
  if (!active_.IsEmpty()) {
    osASYNC_REQUEST *records[64];
    int32_t count = 0;
    for (resDISK_REQUEST *request : active_) {
      // One that has nothing in flight needs the dispatch now.
      if (!request->readInFlight_ || request->IsFinished()) return;
      if (count < 64) records[count++] = &request->ioRecord_;
    }
    osAsyncWaitAny(records, count, timeoutMs);
    return;
  }
  incomingLock_.Enter();
  if (incoming_.IsEmpty() && !stop_) incomingLock_.Sleep(timeoutMs);
  incomingLock_.Leave();
}

void resLOADING_DISK_QUEUE::PublishActiveCount() {
  int32_t n = active_.Length();
  __atomic_store_n(&activeCount_, n, __ATOMIC_RELEASE);
  if (n > peakActive_) __atomic_store_n(&peakActive_, n, __ATOMIC_RELEASE);
}

void resLOADING_DISK_QUEUE::Collect() {
  incomingLock_.Enter();
  for (resDISK_REQUEST *request : incoming_) {
    request->sortHash_ = dsHashString(request->fileName_);
    request->sortPriority_ = request->priority_;
    // Pak entries are laid out in file order, so the offset is the position;
    // loose files are not probed (0, unknown).
    request->sortPosition_ = pakMode_ && request->offset_ > 0 ? request->offset_ >> 10 : 0;
    pending_.Add(request);
  }
  incoming_.Clear();
  incomingLock_.Leave();

  dsARRAY<resDISK_REQUEST *> cancelled = TakeAll(cancelled_, &cancelLock_);
  // Ended outside the lock: finishing runs the owner's callback.
  for (resDISK_REQUEST *request : cancelled) {
    if (!request->IsFinished()) request->Abort();
    request->Release();
  }

  for (int32_t i = active_.Length() - 1; i >= 0; --i) {
    if (!active_[i]->IsFinished()) continue;
    active_[i]->Release();
    active_.RemoveAtFast(i);
  }
  for (int32_t i = pending_.Length() - 1; i >= 0; --i) {
    if (!pending_[i]->IsFinished()) continue;
    pending_[i]->Release();
    pending_.RemoveAtFast(i);
  }
  PublishActiveCount();
}

void resLOADING_DISK_QUEUE::Dispatch() {
  Collect();
  if (active_.Length() < limits_.maxActive) {
    dsSort(pending_.begin(), pending_.end(), [](resDISK_REQUEST *a, resDISK_REQUEST *b) {
      if (a->sortPriority_ != b->sortPriority_) return a->sortPriority_ > b->sortPriority_;
      if (a->sortPosition_ != b->sortPosition_) return a->sortPosition_ < b->sortPosition_;
      return a->sortHash_ < b->sortHash_;
    });
    for (int32_t i = 0; i < pending_.Length() && active_.Length() < limits_.maxActive; ++i) {
      resDISK_REQUEST *request = pending_[i];
      if (request->GetState() != resDISK_QUEUED) continue;
      if (request->ownsBuffer_ && request->size_ > 0) {
        // Over budget it waits while smaller ones pass; one larger than the
        // whole budget still starts once nothing else holds a buffer, so it
        // cannot wait for ever.
        int64_t inFlight = GetBytesInFlight();
        if (inFlight > 0 && inFlight + request->size_ > limits_.maxBytesInFlight) continue;
      }
      __atomic_store_n(&request->startSequence_, nextStartSequence_++, __ATOMIC_RELEASE);
      request->SetState(resDISK_STARTED);
      if (Open(request)) {
        request->AddRef();
        active_.Add(request);
      }
    }
    PublishActiveCount();
  }
  for (resDISK_REQUEST *request : active_) {
    if (!request->IsFinished()) Pump(request);
  }
}

bool resLOADING_DISK_QUEUE::Open(resDISK_REQUEST *request) {
  if (request->offset_ < 0 || request->size_ < 0 || request->offset_ > INT64_MAX - request->size_) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Disk request for '%s' has a bad range (offset %lld, size %lld)",
          request->fileName_.CStr(), (long long)request->offset_, (long long)request->size_);
    request->Fail(resDISK_STATUS_READ_FAILED);
    return false;
  }
  if (request->ownsBuffer_ && request->size_ > 0) {
    request->buffer_ = apMalloc(size_t(request->size_));
    if (!request->buffer_) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "No memory for a disk read of %lld bytes from '%s'",
            (long long)request->size_, request->fileName_.CStr());
      request->Fail(resDISK_STATUS_NO_MEMORY);
      return false;
    }
    request->bufferCounted_ = true;
    apAtomicAdd64(&budget_->bytesInFlight, request->size_);
  }
  request->writePointer_ = static_cast<uint8_t *>(request->buffer_);
  request->readOffset_ = request->offset_;
  request->remaining_ = request->size_;
  request->readInFlight_ = false;

  osEnterCriticalSection(&openFilesLock_);
  OPEN_FILE *file = openFiles_.FindValue(request->fileName_);
  if (!file) {
    apLOG(apLOG_LEVEL_TRACE, kTimeChannel, "osFileOpenAsync call %s", request->fileName_.CStr());
    osASYNC_HANDLE handle = nullptr;
    if (!osFileOpenAsync(&handle, request->fileName_.CStr(), osASYNC_READ | osASYNC_BUFFERED)) {
      osLeaveCriticalSection(&openFilesLock_);
      request->Fail(resDISK_STATUS_NOT_OPENED);
      return false;
    }
    OPEN_FILE entry;
    entry.handle = handle;
    file = &openFiles_.FindOrInsertNode(request->fileName_, entry).pos.Value();
  }
  ++file->users;
  request->fileHandle_ = file->handle;
  osLeaveCriticalSection(&openFilesLock_);
  return true;
}

void resLOADING_DISK_QUEUE::Pump(resDISK_REQUEST *request) {
  if (request->readInFlight_) {
    if (osWaitForObject(request->ioRecord_.overlapped.event, 0) != 0) return;
    int32_t bytes = 0;
    bool ok = osFilePollAsync(request->fileHandle_, &request->ioRecord_, &bytes);
    request->readInFlight_ = false;
    if (!ok) {
      request->Fail(resDISK_STATUS_READ_FAILED);
      return;
    }
    if (bytes <= 0) {
      // Nothing more to read before the range ends: issuing the read again
      // would spin for ever.
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Disk read of '%s' at %lld runs past the end of the file (%lld bytes short)",
            request->fileName_.CStr(), (long long)request->readOffset_, (long long)request->remaining_);
      request->Fail(resDISK_STATUS_PAST_END);
      return;
    }
    request->readOffset_ += bytes;
    request->writePointer_ += bytes;
    request->remaining_ -= bytes;
    apLOG(apLOG_LEVEL_TRACE, kTimeChannel, "request finished %s size %i", request->fileName_.CStr(), bytes);
  }
  if (request->remaining_ > 0) {
    // One system read takes a 32-bit count: longer ranges go in pieces.
    int32_t chunk = request->remaining_ > limits_.maxReadBytes ? limits_.maxReadBytes : int32_t(request->remaining_);
    apLOG(apLOG_LEVEL_TRACE, kTimeChannel, "osFileReadAsync call %s size %i offset %lld", request->fileName_.CStr(),
          chunk, (long long)request->readOffset_);
    if (osFileReadAsync(request->fileHandle_, request->writePointer_, request->readOffset_, chunk,
                        &request->ioRecord_)) {
      request->readInFlight_ = true;
      return;
    }
    request->Fail(resDISK_STATUS_READ_FAILED);
    return;
  }
  request->Complete();
}

void resLOADING_DISK_QUEUE::Clear() {
  incomingLock_.Enter();
  stopped_ = true;
  for (resDISK_REQUEST *request : incoming_) pending_.Add(request);
  incoming_.Clear();
  incomingLock_.Leave();

  dsARRAY<resDISK_REQUEST *> cancelled = TakeAll(cancelled_, &cancelLock_);
  for (resDISK_REQUEST *request : cancelled) request->Release();

  // Requests added but never read end as cancelled, so their waiters wake.
  for (resDISK_REQUEST *request : pending_) {
    if (!request->IsFinished()) request->Abort();
  }
  for (resDISK_REQUEST *request : active_) request->Release();
  active_.Clear();
  for (resDISK_REQUEST *request : pending_) request->Release();
  pending_.Clear();
  PublishActiveCount();

  dsARRAY<osASYNC_HANDLE> closing;
  osEnterCriticalSection(&openFilesLock_);
  for (auto pos = openFiles_.begin(); pos != openFiles_.end(); ++pos) closing.Add(pos.Value().handle);
  openFiles_.Clear();
  osLeaveCriticalSection(&openFilesLock_);
  for (osASYNC_HANDLE handle : closing) osFileCloseAsyncHandle(handle);
}
