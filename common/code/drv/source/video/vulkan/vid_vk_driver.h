// vidVK_DRIVER: the Vulkan entry of the driver list, one per adapter. It
// brings its device up and down through platform/gpu_api and makes its
// buffers as host-visible Vulkan buffers.
#pragma once

#include <cstdint>

#include "drv/source/video/context/vid_gpu.h"
#include "platform/gpu_api/plat_vk.h"

struct platVK_DEVICE;

class vidVK_DRIVER final : public vidDRIVER {
public:
  // adapterIndex: the adapter's place in the loader's list.
  vidVK_DRIVER(int32_t adapterIndex, const platVK_ADAPTER &adapter);
  ~vidVK_DRIVER() override;

  const char *GetName() const override { return name_; }
  bool CreateDevice() override;
  void ReleaseDevice(bool final) override;
  bool HasDevice() const override { return device_ != nullptr; }
  void Shutdown() override { ReleaseDevice(true); }
  uint64_t GetSystemMemoryStatus() const override;

  vidGPU_BUFFER *CreateGpuBuffer(int32_t size, int32_t usage) override;
  vidGPU_BUFFER *CreateVertexBuffer(int32_t elementSize, int32_t usage, uint32_t flags, int32_t count, int32_t stride,
                                    const void *initial) override;
  void ReleaseObject(vidGPU_BUFFER *object) override { DestroyBuffer(object); }
  void DestroyBuffer(vidGPU_BUFFER *buffer) override;

  const platVK_ADAPTER &Adapter() const { return adapter_; }
  int32_t LiveBuffers() const { return liveBuffers_; }
  // Why the last CreateDevice failed.
  const char *LastError() const { return error_; }

private:
  vidGPU_BUFFER *MakeBuffer(int64_t bytes, const void *initial);

  int32_t adapterIndex_;
  platVK_ADAPTER adapter_;
  char name_[300];
  char error_[256] = "";
  platVK_DEVICE *device_ = nullptr;
  int32_t liveBuffers_ = 0;
};
