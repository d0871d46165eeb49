// fioPAK_BUFFER: a counted block of bytes a pak can be opened from (a pak
// read whole into memory, or one built in memory by a test or a tool).
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"

class fioPAK_BUFFER {
public:
  // A copy of the bytes in a block of its own; null when memory cannot be had.
  static fioPAK_BUFFER *Copy(const void *data, uint64_t size);
  // Takes over a block from apMalloc.
  static fioPAK_BUFFER *Adopt(void *data, uint64_t size);

  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release();

  const uint8_t *Data() const { return data_; }
  uint64_t Size() const { return size_; }

private:
  fioPAK_BUFFER(uint8_t *data, uint64_t size) : data_(data), size_(size) {}
  ~fioPAK_BUFFER();

  uint8_t *data_;
  uint64_t size_;
  volatile int32_t refCount_ = 1;
};
