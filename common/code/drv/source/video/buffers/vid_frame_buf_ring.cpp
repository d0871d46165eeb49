// Per-frame upload rings.
#include "drv/source/video/buffers/vid_frame_buf_ring.h"

#include "common/ap/log/ap_log.h"

vidFRAME_BUF_RING::vidFRAME_BUF_RING(int32_t capacity, int32_t elementSize, vidGPU_BUFFER *buffer)
    : memory_(static_cast<size_t>(capacity > 0 ? capacity : 0), 0), elementSize_(elementSize), buffer_(buffer) {}

bool vidFRAME_BUF_RING::Alloc(int32_t bytes, vidRING_LOCATION &out) {
  const int64_t start = (static_cast<int64_t>(used_) + kAlignment - 1) / kAlignment * kAlignment;
  if (bytes <= 0 || start + bytes > Capacity()) {
    apLOG(apLOG_LEVEL_ERROR, "video", "Frame ring: %d bytes do not fit (%d of %d in use)", bytes, used_, Capacity());
    return false;
  }
  out.buffer = buffer_;
  out.offset = static_cast<int32_t>(start);
  out.data = memory_.data() + start;
  out.bytes = bytes;
  used_ = static_cast<int32_t>(start + bytes);
  return true;
}
