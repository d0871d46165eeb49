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

// Bytes a read of size at offset can bring from a file of total bytes: 0 at
// or past the end, never more than what is left.
inline int32_t fioClampReadSize(int64_t total, uint64_t offset, int32_t size) {
  if (total <= 0 || size <= 0 || offset >= static_cast<uint64_t>(total)) return 0;
  int64_t left = total - static_cast<int64_t>(offset);
  return left < size ? static_cast<int32_t>(left) : size;
}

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
