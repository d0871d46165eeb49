// vidSYSMEM_BUF_MNG: the buffer manager of a process without a video device
// (the dedicated server). Every buffer is an ordinary heap block, so code
// that fills buffers runs unchanged without a driver.
#pragma once

#include "drv/source/video/buffers/vid_buffer.h"

/*
  vidSYSMEM_BUFFER: a heap block of `size` bytes (data may be null). Finish
  trims the block to the final size when one was given; the destructor frees
  only the object, the manager's ReleaseBufferMemory frees the block.
*/
class vidSYSMEM_BUFFER final : public vidBUFFER {
public:
  uintptr_t NativeHandle() const override { return 0; }  // no device object
  void Finish() override;
  uint8_t *PtrAt(int32_t offset) override;
  void Unmap() override {}
  ~vidSYSMEM_BUFFER() override = default;
  uint8_t *BoundedPtrAt(int32_t offset) override;
  void UnmapAll() override { Unmap(); }
  void DeviceLost() override {}
  void DeviceRestored() override {}

  int32_t size = 0;
  uint8_t *data = nullptr;
};

class vidSYSMEM_BUF_MNG final : public vidBUF_MNG {
public:
  using vidBUF_MNG::CreateBuffer;
  void *Alloc(int32_t size, const char *name, int32_t *outSize) override;
  void Free(void *block) override;
  vidBUFFER *CreateBuffer(int32_t size, int32_t usage, int32_t value) override;
  vidBUFFER *CreateEmptyBuffer() override;
  void ReleaseBufferMemory(vidBUFFER *buffer) override;
};

// Installs the heap manager as the process's buffer manager (once; later
// calls keep the first). Called by the dedicated server's start-up before its
// first step runs.
vidSYSMEM_BUF_MNG *vidInstallSysmemBufMng();
