// The reader thread of the OS file system: it collects the reads started by
// fioOsWorkerReadAsync, waits for them and completes their futures.
#pragma once

#include "common/ap/fio/ap_async_io.h"
#include "common/ds/ds_future.h"

// The value of a completed read: the destination and the bytes read.
struct fioREAD_RESULT {
  void *buffer;
  int32_t bytes;
};

struct fioOS_PENDING_READ {
  osASYNC_HANDLE file;
  osASYNC_REQUEST *request;
  dsFUTURE_SOURCE<fioREAD_RESULT> source;
  void *buffer;
  int32_t bytes;
};

/*
  fioOS_WORKER: the worker record {condition variable "fioFILESYSTEM_OS",
  thread, stop flag, pending reads}. The caller keeps each file handle open
  until the reads started on it have completed their futures.
*/
struct fioOS_WORKER {
  osCOND_VAR cond{"fioFILESYSTEM_OS"};
  osHANDLE thread = nullptr;
  volatile uint8_t stop = 0;
  dsARRAY<fioOS_PENDING_READ> pending;
};

// Makes the worker and starts its thread; null when the thread cannot start.
fioOS_WORKER *fioOsWorkerCreate();
// Starts a read of bytes at offset into buffer. The future completes with
// {buffer, bytes read} or fails with -1 and a text when the read fails or
// cannot start.
dsFUTURE<fioREAD_RESULT> fioOsWorkerReadAsync(fioOS_WORKER *worker, osASYNC_HANDLE file, void *buffer, int64_t offset,
                                             int32_t bytes);
// The thread entry (argument: the worker).
void fioOsWorkerThread(void *worker);
// Stops the thread, waits for it, cancels what is still queued (those
// futures fail, so no consumer waits forever) and frees the worker. Null is
// ignored.
void fioOsWorkerDestroy(fioOS_WORKER *worker);
