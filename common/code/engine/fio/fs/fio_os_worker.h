// The reader thread of the OS file system: it collects the reads started by
// fioOsWorkerReadAsync, waits for whichever finishes first and completes its
// future on this thread.
#pragma once

#include "common/ap/fio/ap_async_io.h"
#include "common/ds/ds_array.h"
#include "engine/fio/fs/fio_async_handle.h"

/*
  fioOS_READ_REQUEST: one read in flight. It holds a counted reference to the
  handle it was started on, so the file stays open until the read is over, and
  its own OS request record with an event the worker waits on.
*/
struct fioOS_READ_REQUEST {
  fioASYNC_HANDLE *handle;  // counted
  osASYNC_HANDLE file;
  osASYNC_REQUEST *record;
  dsFUTURE_SOURCE<fioREAD_RESULT> source;
  void *buffer;
  int32_t bytes;

  // Clears the buffer pointer and drops the record and the handle reference.
  void Release();
};

/*
  fioOS_WORKER: {condition variable "fioFILESYSTEM_OS", thread, stop flag,
  pending reads}. The critical section of the condition variable guards the
  stop flag and the pending reads; the thread's own list is its alone.
*/
struct fioOS_WORKER {
  osCOND_VAR cond{"fioFILESYSTEM_OS"};
  osHANDLE thread = nullptr;
  volatile uint8_t stop = 0;
  dsARRAY<fioOS_READ_REQUEST> pending;
};

// Makes the worker and starts its thread; null when the thread cannot start.
fioOS_WORKER *fioOsWorkerCreate();
// Starts a read of bytes at offset into buffer on file, which owner (counted
// for the life of the read) keeps open. The future completes with {buffer,
// bytes read}; it fails when the read fails, and at once with "Method
// `osFileReadAsync` failed" when the read cannot start.
dsFUTURE<fioREAD_RESULT> fioOsWorkerReadAsync(fioOS_WORKER *worker, fioASYNC_HANDLE *owner, osASYNC_HANDLE file,
                                             void *buffer, int64_t offset, int32_t bytes);
// The thread entry (argument: the worker).
void fioOsWorkerThread(void *worker);
// Stops the thread and cancels every read not yet finished: one not started
// fails its future, one running is waited for, so no consumer waits forever
// and no buffer is written afterwards. Then frees the worker. Null is ignored.
void fioOsWorkerDestroy(fioOS_WORKER *worker);
