// Heap-backed buffers for the dedicated server.
#include "drv/source/video/buffers/vid_sysmem_buf_mng.h"

#include "common/ap/memory/allocator/ap_dlalloc.h"

// The block is reallocated, not copied by hand: the allocator keeps the
// prefix, and a final size of 0 frees it outright.
void vidSYSMEM_BUFFER::Finish() {
  if (finalSize >= 0 && data) {
    if (finalSize == 0) {
      apFree(data);
      data = nullptr;
      size = 0;
    } else if (finalSize != size) {
      void *block = apRealloc(data, static_cast<size_t>(finalSize));
      if (block) {
        data = static_cast<uint8_t *>(block);
        size = finalSize;
      }
    }
  }
  flags |= vidBUFFER_FINISHED;
}

// Offsets outside the block give null rather than a pointer past it: the
// callers pass offsets taken from mesh data.
uint8_t *vidSYSMEM_BUFFER::PtrAt(int32_t offset) {
  if (!data || offset < 0 || offset > size) return nullptr;
  return data + offset;
}

uint8_t *vidSYSMEM_BUFFER::BoundedPtrAt(int32_t offset) {
  if ((flags & vidBUFFER_FINISHED) && finalSize >= 0 && offset >= finalSize) return nullptr;
  return PtrAt(offset);
}

void *vidSYSMEM_BUF_MNG::Alloc(int32_t size, const char *, int32_t *outSize) {
  if (outSize) *outSize = size;
  return apMalloc(static_cast<size_t>(size < 0 ? 0 : size));
}

void vidSYSMEM_BUF_MNG::Free(void *block) { apFree(block); }

vidBUFFER *vidSYSMEM_BUF_MNG::CreateBuffer(int32_t size, int32_t, int32_t) {
  auto *buffer = new vidSYSMEM_BUFFER;
  buffer->size = size < 0 ? 0 : size;
  buffer->data = size > 0 ? static_cast<uint8_t *>(Alloc(size, nullptr, nullptr)) : nullptr;
  return buffer;
}

vidBUFFER *vidSYSMEM_BUF_MNG::CreateEmptyBuffer() { return new vidSYSMEM_BUFFER; }

void vidSYSMEM_BUF_MNG::ReleaseBufferMemory(vidBUFFER *buffer) {
  auto *b = static_cast<vidSYSMEM_BUFFER *>(buffer);
  if (b && b->data) {
    Free(b->data);
    b->data = nullptr;
    b->size = 0;
  }
}

vidSYSMEM_BUF_MNG *vidInstallSysmemBufMng() {
  static vidSYSMEM_BUF_MNG mng;
  if (!vidGetBufMng()) vidSetBufMng(&mng);
  return &mng;
}
