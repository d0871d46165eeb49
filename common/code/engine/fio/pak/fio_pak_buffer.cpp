// The counted byte block behind a pak opened from memory.
#include "engine/fio/pak/fio_pak_buffer.h"

#include <cstring>

#include "common/ap/memory/allocator/ap_dlalloc.h"

fioPAK_BUFFER *fioPAK_BUFFER::Copy(const void *data, uint64_t size) {
  uint8_t *block = static_cast<uint8_t *>(apMalloc(size ? size : 1));
  if (!block) return nullptr;
  if (size) std::memcpy(block, data, size);
  return new fioPAK_BUFFER(block, size);
}

fioPAK_BUFFER *fioPAK_BUFFER::Adopt(void *data, uint64_t size) {
  return new fioPAK_BUFFER(static_cast<uint8_t *>(data), size);
}

void fioPAK_BUFFER::Release() {
  if (apAtomicDecrement(&refCount_) <= 0) delete this;
}

fioPAK_BUFFER::~fioPAK_BUFFER() { apFree(data_); }
