// The OS file system's reader thread and its futures.
#include "common/ap/fio/ap_fio_os_worker.h"

#include "common/ap/threads/ap_thread.h"

#include <cerrno>
#include <cstring>

fioOS_WORKER *fioOsWorkerCreate() {
  fioOS_WORKER *worker = new fioOS_WORKER();
  worker->thread = osCreateThread(&fioOsWorkerThread, worker, "", 128 * 1024);
  if (!worker->thread) {
    delete worker;
    return nullptr;
  }
  return worker;
}

dsFUTURE<fioREAD_RESULT> fioOsWorkerReadAsync(fioOS_WORKER *worker, osASYNC_HANDLE file, void *buffer, int64_t offset,
                                             int32_t bytes) {
  osASYNC_REQUEST *request = new osASYNC_REQUEST();
  std::memset(static_cast<void *>(request), 0, sizeof(*request));
  if (!worker || !osFileReadAsync(file, buffer, offset, bytes, request)) {
    delete request;
    return dsMakeFailedFuture<fioREAD_RESULT>(-1, "Method `osFileReadAsync` failed");
  }
  fioOS_PENDING_READ pending{file, request, dsFUTURE_SOURCE<fioREAD_RESULT>(), buffer, bytes};
  dsFUTURE<fioREAD_RESULT> future = pending.source.GetFuture();
  worker->cond.Enter();
  worker->pending.Add(static_cast<fioOS_PENDING_READ &&>(pending));
  worker->cond.WakeAll();
  worker->cond.Leave();
  return future;
}

static void Finish(fioOS_PENDING_READ &read) {
  int32_t got = 0;
  if (osFileWaitAsync(read.file, read.request, &got)) {
    read.source.SetValue(fioREAD_RESULT{read.buffer, got});
  } else {
    dsSTRING text = dsSTRING::Format("Read failed: %s", std::strerror(read.request->overlapped.error));
    read.source.SetError(-1, text.GetRef());
  }
  delete read.request;
  read.request = nullptr;
}

void fioOsWorkerThread(void *argument) {
  fioOS_WORKER *worker = static_cast<fioOS_WORKER *>(argument);
  dsARRAY<fioOS_PENDING_READ> taken;
  for (;;) {
    worker->cond.Enter();
    while (!worker->stop && worker->pending.IsEmpty()) worker->cond.Sleep(-1);
    if (worker->stop) {
      worker->cond.Leave();
      break;
    }
    // Take every pending read at once; new ones queue up meanwhile.
    taken = static_cast<dsARRAY<fioOS_PENDING_READ> &&>(worker->pending);
    worker->cond.Leave();
    for (fioOS_PENDING_READ &read : taken) Finish(read);
    taken.Clear();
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
  // Reads still queued are cancelled (or waited for when already running), so
  // no buffer is written after this returns, and their futures fail.
  for (fioOS_PENDING_READ &read : worker->pending) {
    bool finished = osFileCancelIOAsync(read.file, read.request);
    int32_t got = 0;
    if (finished && osFilePollAsync(read.file, read.request, &got)) read.source.SetValue(fioREAD_RESULT{read.buffer, got});
    else read.source.SetError(-1, "Read cancelled: the file system is shutting down");
    delete read.request;
  }
  worker->pending.Free();
  delete worker;
}
