// vidFRAME_BUF_RING: upload memory that lives for one frame. The renderer
// writes per-draw data (bone records, instance constants) into blocks taken
// from a ring and the draw reads them by offset; the whole ring is handed
// back at the start of the next frame.
#pragma once

#include <cstdint>
#include <vector>

class vidGPU_BUFFER;

// Where a block of a ring lies: the ring's buffer, the block's byte offset in
// it, and the host memory to fill.
struct vidRING_LOCATION {
  vidGPU_BUFFER *buffer = nullptr;
  int32_t offset = 0;
  uint8_t *data = nullptr;
  int32_t bytes = 0;
};

/*
  vidFRAME_BUF_RING: capacity bytes of host memory in front of one driver
  buffer. Blocks start on 16-byte boundaries (one constant record), so a
  block's offset is also a record index times 16. elementSize is the size of
  the constant block the ring is made for.
*/
class vidFRAME_BUF_RING {
public:
  enum { kAlignment = 16 };

  vidFRAME_BUF_RING(int32_t capacity, int32_t elementSize, vidGPU_BUFFER *buffer = nullptr);

  // A block of bytes for this frame; false (logged) for a size that is not
  // positive or a ring that cannot hold it this frame.
  bool Alloc(int32_t bytes, vidRING_LOCATION &out);
  // Hands every block back (the start of a frame).
  void Reset() { used_ = 0; }

  int32_t Capacity() const { return static_cast<int32_t>(memory_.size()); }
  int32_t ElementSize() const { return elementSize_; }
  int32_t Used() const { return used_; }
  const uint8_t *Data() const { return memory_.data(); }

private:
  std::vector<uint8_t> memory_;
  int32_t elementSize_;
  int32_t used_ = 0;
  vidGPU_BUFFER *buffer_;
};
