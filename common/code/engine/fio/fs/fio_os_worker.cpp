// The OS file system's reader thread and its futures.
#include "engine/fio/fs/fio_os_worker.h"

#include "common/ap/threads/ap_thread.h"
#include "platform/os/plat_os.h"

#include <cstring>

void fioOS_READ_REQUEST::Release() {
  buffer = nullptr;
  if (record) {
    osAsyncRequestUseEvent(record, false);
    delete record;
    record = nullptr;
  }
  if (handle) handle->Release();
  handle = nullptr;
  source.Release();
}

fioOS_WORKER *fioOsWorkerCreate() {
  fioOS_WORKER *worker = new fioOS_WORKER();
  worker->thread = osCreateThread(&fioOsWorkerThread, worker, "", -1);
  if (!worker->thread) {
    delete worker;
    return nullptr;
  }
  return worker;
}

dsFUTURE<fioREAD_RESULT> fioOsWorkerReadAsync(fioOS_WORKER *worker, fioASYNC_HANDLE *owner, osASYNC_HANDLE file,
                                             void *buffer, int64_t offset, int32_t bytes) {
  osASYNC_REQUEST *record = new osASYNC_REQUEST();
  std::memset(static_cast<void *>(record), 0, sizeof(*record));
  if (!worker || !owner || !osAsyncRequestUseEvent(record, true) ||
      !osFileReadAsync(file, buffer, offset, bytes, record)) {
    osAsyncRequestUseEvent(record, false);
    delete record;
    return dsMakeFailedFuture<fioREAD_RESULT>(-1, "Method `osFileReadAsync` failed");
  }
  owner->AddRef();
  fioOS_READ_REQUEST request{owner, file, record, dsFUTURE_SOURCE<fioREAD_RESULT>(), buffer, bytes};
  dsFUTURE<fioREAD_RESULT> future = request.source.GetFuture();
  worker->cond.Enter();
  worker->pending.Add(static_cast<fioOS_READ_REQUEST &&>(request));
  worker->cond.WakeAll();
  worker->cond.Leave();
  return future;
}

namespace {

// A finished read: the value when it succeeded, else a failure carrying the
// system's reason. A failed read never reports a byte count.
void Complete(fioOS_READ_REQUEST &read) {
  int32_t got = 0;
  if (osFilePollAsync(read.file, read.record, &got)) {
    read.source.Fulfil(fioREAD_RESULT{read.buffer, got});
  } else {
    char text[256];
    dsSTRING message = dsSTRING::Format("Read failed: %s", platErrorText(read.record->overlapped.error, text, sizeof(text)));
    read.source.Fail(-1, message.GetRef());
  }
  read.Release();
}

// A read the worker gives up at shutdown: cancelled when it has not started
// (its future fails), waited for when it is running, so no buffer is written
// after the worker is gone.
void Cancel(fioOS_READ_REQUEST &read) {
  bool finished = osFileCancelIOAsync(read.file, read.record);
  int32_t got = 0;
  if (finished && osFilePollAsync(read.file, read.record, &got)) read.source.Fulfil(fioREAD_RESULT{read.buffer, got});
  else read.source.Fail(-1, "Read cancelled: the file system is shutting down");
  read.Release();
}

// Moves the pending reads to the end of the thread's own list. Called with
// the worker's lock held.
void TakePending(fioOS_WORKER *worker, dsARRAY<fioOS_READ_REQUEST> &own) {
  for (fioOS_READ_REQUEST &read : worker->pending) own.Add(static_cast<fioOS_READ_REQUEST &&>(read));
  worker->pending.Clear();
}

}  // namespace

void fioOsWorkerThread(void *argument) {
  fioOS_WORKER *worker = static_cast<fioOS_WORKER *>(argument);
  dsARRAY<fioOS_READ_REQUEST> own;
  dsARRAY<osASYNC_REQUEST *> records;
  for (;;) {
    worker->cond.Enter();
    while (!worker->stop && worker->pending.IsEmpty()) worker->cond.Sleep(-1);
    if (worker->stop) {
      worker->cond.Leave();
      break;
    }
    TakePending(worker, own);
    worker->cond.Leave();

    // Completes reads in the order they finish. The short time-outs let reads
    // queued meanwhile join the wait quickly.
    while (!own.IsEmpty()) {
      records.Clear();
      for (fioOS_READ_REQUEST &read : own) records.Add(read.record);
      int32_t index = osAsyncWaitAny(records.Begin(), records.Length(), records.Length() <= 4 ? 1 : 10);
      if (index >= 0) {
        Complete(own[index]);
        own.RemoveAtFast(index);
      }
      worker->cond.Enter();
      bool stop = worker->stop != 0;
      if (!stop && index < 0) TakePending(worker, own);
      worker->cond.Leave();
      if (stop) {
        for (fioOS_READ_REQUEST &read : own) Cancel(read);
        own.Clear();
      }
    }
  }
}

void fioOsWorkerDestroy(fioOS_WORKER *worker) {
  if (!worker) return;
  worker->cond.Enter();
  worker->stop = 1;
  worker->cond.WakeAll();
  worker->cond.Leave();
  osWaitForObject(worker->thread, osINFINITE);
  osCloseHandle(worker->thread);
  // The thread has given up its own reads; those never taken go the same way.
  for (fioOS_READ_REQUEST &read : worker->pending) Cancel(read);
  worker->pending.Free();
  delete worker;
}
