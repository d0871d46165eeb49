// The named buffer entry and the process-wide manager slot.
#include "drv/source/video/buffers/vid_buffer.h"

#include <atomic>

#include "common/ap/log/ap_log.h"

namespace {
std::atomic<vidBUF_MNG *> g_bufMng{nullptr};
}

vidBUF_MNG *vidGetBufMng() { return g_bufMng.load(std::memory_order_acquire); }
void vidSetBufMng(vidBUF_MNG *mng) { g_bufMng.store(mng, std::memory_order_release); }

vidBUFFER *vidBUF_MNG::CreateBuffer(const char *name, int32_t size, int32_t usage, int32_t finalSize) {
  if (size < 0) {
    apLOG(apLOG_LEVEL_ERROR, "video", "Buffer '%s' asked for a negative size %d", name ? name : "", size);
    return nullptr;
  }
  vidBUFFER *buffer = CreateBuffer(size, usage, finalSize);
  if (buffer) buffer->finalSize = finalSize;
  return buffer;
}

void vidBUF_MNG::DestroyBuffer(vidBUFFER *buffer) {
  if (!buffer) return;
  if (buffer->flags & vidBUFFER_SELF_DELETE) {
    delete buffer;
    return;
  }
  ReleaseBufferMemory(buffer);
  delete buffer;
}
