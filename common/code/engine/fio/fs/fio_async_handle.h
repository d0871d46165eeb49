// fioASYNC_HANDLE: a file opened for asynchronous reads into caller buffers.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"
#include "common/ds/ds_future.h"

// The value of a completed read: the destination and the bytes read. A read
// that fails completes its future with an error, never with a count.
struct fioREAD_RESULT {
  void *buffer;
  int32_t bytes;
};

/*
  fioASYNC_HANDLE: reference-counted; the last Release deletes it through the
  virtual destructor. ReadAsync returns at once; the future completes when the
  bytes are in the buffer, which must stay valid until then.
*/
class fioASYNC_HANDLE {
public:
  virtual dsFUTURE<fioREAD_RESULT> ReadAsync(void *buffer, uint64_t offset, int32_t size) = 0;
  virtual ~fioASYNC_HANDLE() = default;

  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release() {
    if (apAtomicDecrement(&refCount_) <= 0) delete this;
  }

protected:
  fioASYNC_HANDLE() = default;

private:
  volatile int32_t refCount_ = 1;
};
