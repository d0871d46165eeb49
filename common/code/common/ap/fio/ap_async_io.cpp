// Asynchronous file I/O over a pool of worker threads doing pread/pwrite.
#include "common/ap/fio/ap_async_io.h"

#include "common/ap/os/ap_os_file.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_array.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/os/plat_os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

struct osASYNC_FILE_OBJECT {
  int fd;
  bool unbuffered;
  int32_t inFlight;  // transfers queued or running, guarded by the pool lock
};

namespace {

// Transfer states; a zeroed request is idle.
enum : int32_t { kStatusIdle = 0, kStatusQueued = 1, kStatusRunning = 2, kStatusFinished = 3 };
constexpr int32_t kWorkers = 4;  // see POOL::workers

// The pool: one lock and condition for the queue and for every completion,
// so waiters of any request sleep on one place.
struct POOL {
  platMUTEX lock;
  platCONDITION work;
  platCONDITION done;
  dsARRAY<osASYNC_REQUEST *> queue;
  int32_t head = 0;  // first live entry of queue
  // The worker handles stay held: the workers live as long as the process.
  osHANDLE workers[4] = {};
};

POOL &Pool();

void WorkerMain(void *) {
  POOL &pool = Pool();
  for (;;) {
    pool.lock.Lock();
    while (pool.head >= pool.queue.Length()) pool.work.Wait(pool.lock, -1);
    osASYNC_REQUEST *request = pool.queue[pool.head++];
    if (pool.head == pool.queue.Length()) {
      pool.queue.Clear();
      pool.head = 0;
    }
    osOVERLAPPED &o = request->overlapped;
    o.status = kStatusRunning;
    pool.lock.Unlock();

    int32_t error = 0;
    int64_t done = platFsTransferAt(o.file->fd, o.buffer, o.bytes, o.offset, o.write != 0, &error);

    pool.lock.Lock();
    o.transferred = done;
    o.error = error;
    o.status = kStatusFinished;
    --o.file->inFlight;
    if (o.event) osSetEvent(o.event);
    pool.done.Broadcast();
    pool.lock.Unlock();
  }
}

POOL &Pool() {
  // Started on first use and kept for the life of the process: the workers
  // only sleep when there is nothing to do.
  static POOL *pool = [] {
    POOL *p = new POOL();
    for (int32_t i = 0; i < kWorkers; ++i) {
      // Workers only loop and copy: a small stack does (the platform keeps a
      // floor under it for the thread's own records).
      p->workers[i] = osCreateThread(&WorkerMain, nullptr, "", 16 * 1024);
    }
    return p;
  }();
  return *pool;
}

bool Aligned(const osASYNC_HANDLE handle, const void *buffer, int64_t offset, int32_t bytes) {
  if (!handle->unbuffered) return true;
  return reinterpret_cast<uintptr_t>(buffer) % osASYNC_SECTOR == 0 && offset % osASYNC_SECTOR == 0 &&
         bytes % osASYNC_SECTOR == 0;
}

bool Start(osASYNC_HANDLE handle, void *buffer, int64_t offset, int32_t bytes, osASYNC_REQUEST *request,
           bool write, const char *operation) {
  if (!handle || !request || bytes < 0 || offset < 0 || (bytes > 0 && !buffer)) {
    osDebugReportError(EINVAL, operation);
    return false;
  }
  if (!Aligned(handle, buffer, offset, bytes)) {
    osDebugReportError(EINVAL, operation);
    return false;
  }
  POOL &pool = Pool();
  pool.lock.Lock();
  osOVERLAPPED &o = request->overlapped;
  if (o.status == kStatusQueued || o.status == kStatusRunning) {
    // Reusing a request in flight would lose its transfer.
    pool.lock.Unlock();
    osDebugReportError(EBUSY, operation);
    return false;
  }
  o.status = kStatusQueued;
  o.error = 0;
  o.transferred = 0;
  o.offset = offset;
  o.file = handle;
  o.buffer = buffer;
  o.bytes = bytes;
  o.write = write ? 1 : 0;
  ++handle->inFlight;
  pool.queue.Add(request);
  pool.work.Signal();
  pool.lock.Unlock();
  return true;
}

int64_t DeadlineNs(int32_t timeoutMs) {
  return timeoutMs < 0 ? -1 : static_cast<int64_t>(platMonotonicNs()) + static_cast<int64_t>(timeoutMs) * 1000000;
}

// Sleeps on the completion condition until the deadline; false once passed.
bool SleepUntil(POOL &pool, int64_t deadline) {
  if (deadline < 0) {
    pool.done.Wait(pool.lock, -1);
    return true;
  }
  int64_t left = deadline - static_cast<int64_t>(platMonotonicNs());
  if (left <= 0) return false;
  pool.done.Wait(pool.lock, (left + 999999) / 1000000);
  return true;
}

}  // namespace

void osDebugReportError(int32_t error, const char *operation) {
  char text[256];
  const char *message = platErrorText(error, text, sizeof(text));
  std::fprintf(stderr, "%s : error 0x%x: %s\n", operation ? operation : "", static_cast<unsigned>(error), message);
}

bool osFileOpenAsync(osASYNC_HANDLE *outHandle, const char *path, int32_t mode) {
  if (!outHandle) return false;
  *outHandle = nullptr;
  // The access and creation rule of osFileOpen; positioned transfers only.
  osFILE_HANDLE file = osFileOpen(path, (mode & 0x1F) | osFILE_OVERLAPPED);
  if (!file) {
    osDebugReportError(errno ? errno : ENOENT, "CreateFile");
    return false;
  }
  *outHandle = new osASYNC_FILE_OBJECT{osFileDescriptor(file), (mode & osASYNC_BUFFERED) == 0, 0};
  return true;
}

void osFileCloseAsyncHandle(osASYNC_HANDLE handle) {
  if (!handle) return;
  POOL &pool = Pool();
  pool.lock.Lock();
  // Closing under a running transfer would let it read a reused descriptor.
  while (handle->inFlight > 0) pool.done.Wait(pool.lock, -1);
  pool.lock.Unlock();
  platFsClose(handle->fd);
  delete handle;
}

void osAsyncFileClose(osASYNC_FILE *file) {
  if (!file || !file->handle) return;
  osFileCloseAsyncHandle(file->handle);
  file->handle = nullptr;
}

bool osAsyncRequestUseEvent(osASYNC_REQUEST *request, bool on) {
  osHANDLE &event = request->overlapped.event;
  if (on && !event) event = osCreateEvent(false);
  if (!on && event) {
    osCloseHandle(event);
    event = nullptr;
  }
  return !on || event != nullptr;
}

void osAsyncRequestReset(osASYNC_REQUEST *request) {
  POOL &pool = Pool();
  pool.lock.Lock();
  bool busy = request->overlapped.status == kStatusQueued || request->overlapped.status == kStatusRunning;
  if (!busy) {
    osHANDLE event = request->overlapped.event;
    std::memset(static_cast<void *>(request), 0, sizeof(*request));
    request->overlapped.event = event;
    if (event) osResetEvent(event);
  }
  pool.lock.Unlock();
}

bool osFileReadAsync(osASYNC_HANDLE handle, void *buffer, int64_t offset, int32_t bytes, osASYNC_REQUEST *request) {
  if (request) {
    osAsyncRequestReset(request);
    std::memset(request->callerData, 0, sizeof(request->callerData));
  }
  return Start(handle, buffer, offset, bytes, request, false, "ReadFile");
}

bool osFileWriteAsync(osASYNC_HANDLE handle, const void *buffer, int64_t offset, int32_t bytes,
                      osASYNC_REQUEST *request) {
  // A write completes on the handle alone: the request's event stays unused.
  if (request && request->overlapped.event && request->overlapped.status != kStatusQueued &&
      request->overlapped.status != kStatusRunning)
    osResetEvent(request->overlapped.event);
  return Start(handle, const_cast<void *>(buffer), offset, bytes, request, true, "WriteFile");
}

bool osFileWaitAsync(osASYNC_HANDLE, osASYNC_REQUEST *request, int32_t *outBytes) {
  POOL &pool = Pool();
  pool.lock.Lock();
  osOVERLAPPED &o = request->overlapped;
  while (o.status == kStatusQueued || o.status == kStatusRunning) pool.done.Wait(pool.lock, -1);
  int32_t error = o.error;
  if (outBytes) *outBytes = static_cast<int32_t>(o.transferred);
  pool.lock.Unlock();
  if (error) {
    osDebugReportError(error, "GetOverlappedResult");
    return false;
  }
  return true;
}

bool osFilePollAsync(osASYNC_HANDLE, osASYNC_REQUEST *request, int32_t *outBytes) {
  POOL &pool = Pool();
  pool.lock.Lock();
  osOVERLAPPED &o = request->overlapped;
  bool finished = o.status == kStatusFinished;
  int32_t error = o.error;
  if (outBytes) *outBytes = static_cast<int32_t>(o.transferred);
  pool.lock.Unlock();
  if (!finished) return false;
  if (error) {
    osDebugReportError(error, "GetOverlappedResult");
    return false;
  }
  return true;
}

int32_t osAsyncWaitAny(osASYNC_REQUEST *const *requests, int32_t count, int32_t timeoutMs) {
  if (!requests || count <= 0) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (!requests[i] || !requests[i]->overlapped.event) return -1;
  }
  POOL &pool = Pool();
  int64_t deadline = DeadlineNs(timeoutMs);
  pool.lock.Lock();
  int32_t found = -1;
  for (;;) {
    for (int32_t i = 0; i < count && found < 0; ++i) {
      if (osWaitForObject(requests[i]->overlapped.event, 0) == 0) found = i;
    }
    if (found >= 0 || !SleepUntil(pool, deadline)) break;
  }
  pool.lock.Unlock();
  return found;
}

bool osFileCancelIOAsync(osASYNC_HANDLE, osASYNC_REQUEST *request) {
  POOL &pool = Pool();
  pool.lock.Lock();
  osOVERLAPPED &o = request->overlapped;
  bool aborted = false;
  if (o.status == kStatusQueued) {
    for (int32_t i = pool.head; i < pool.queue.Length(); ++i) {
      if (pool.queue[i] == request) {
        pool.queue.RemoveAt(i);
        break;
      }
    }
    o.status = kStatusFinished;
    o.error = ECANCELED;
    o.transferred = 0;
    --o.file->inFlight;
    if (o.event) osSetEvent(o.event);
    pool.done.Broadcast();
    aborted = true;
  }
  while (o.status == kStatusRunning) pool.done.Wait(pool.lock, -1);
  int32_t error = o.error;
  pool.lock.Unlock();
  if (aborted || error) {
    osDebugReportError(error, "osFileCancelIOAsync(wait for cancel to complete)");
    return false;
  }
  return true;
}

int64_t osFileSeekAsync(osASYNC_HANDLE handle, int64_t distance, int32_t origin) {
  if (!handle) return -1;
  return platFsSeek(handle->fd, distance, origin);
}

int64_t osFileGetSizeAsync(osASYNC_HANDLE handle) {
  if (!handle) return -1;
  return platFsSizeOf(handle->fd);
}

bool osFileTruncateAsync(osASYNC_HANDLE handle, int64_t position) {
  if (!handle) return false;
  return platFsTruncateAt(handle->fd, position);
}
