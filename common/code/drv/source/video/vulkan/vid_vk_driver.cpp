// The Vulkan driver entry: device lifetime and host-visible buffers.
#include "drv/source/video/vulkan/vid_vk_driver.h"

#include <cstdio>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "drv/source/video/choice/vid_driver_choice.h"

namespace {

class vidVK_BUFFER final : public vidGPU_BUFFER {
public:
  vidVK_BUFFER(platVK_BUFFER *buffer, int32_t bytes) : buffer(buffer) { byteSize_ = bytes; }
  platVK_BUFFER *buffer;
};

}  // namespace

vidVK_DRIVER::vidVK_DRIVER(int32_t adapterIndex, const platVK_ADAPTER &adapter)
    : vidDRIVER(vidKIND_VULKAN, vidVendorPreference(adapter.vendorId), 1, 0),
      adapterIndex_(adapterIndex),
      adapter_(adapter) {
  std::snprintf(name_, sizeof(name_), "Vulkan: %s", adapter.name);
  adapterKind = adapter.integrated ? 4 : 0;
  videoMemoryMb = static_cast<int32_t>(adapter.deviceLocalBytes >> 20);
}

vidVK_DRIVER::~vidVK_DRIVER() { ReleaseDevice(true); }

bool vidVK_DRIVER::CreateDevice() {
  if (device_) return true;
  error_[0] = 0;
  device_ = platVkCreateDevice(adapterIndex_, error_, sizeof(error_));
  if (!device_) apLOG(apLOG_LEVEL_ERROR, "render", "Vulkan device on %s: %s", adapter_.name, error_);
  return device_ != nullptr;
}

void vidVK_DRIVER::ReleaseDevice(bool) {
  if (!device_) return;
  // Buffers still alive belong to a device that is going away: their owners
  // must have released them first, so this is reported, not hidden.
  if (liveBuffers_ > 0)
    apLOG(apLOG_LEVEL_ERROR, "render", "Vulkan device released with %d buffers alive", liveBuffers_);
  platVkDestroyDevice(device_);
  device_ = nullptr;
}

uint64_t vidVK_DRIVER::GetSystemMemoryStatus() const { return adapter_.integrated ? adapter_.deviceLocalBytes : 0; }

vidGPU_BUFFER *vidVK_DRIVER::MakeBuffer(int64_t bytes, const void *initial) {
  if (!device_ || bytes <= 0 || bytes > INT32_MAX) return nullptr;
  platVK_BUFFER *buffer = platVkCreateBuffer(device_, static_cast<uint64_t>(bytes));
  if (!buffer) return nullptr;
  if (initial) std::memcpy(platVkBufferData(buffer), initial, static_cast<size_t>(bytes));
  else std::memset(platVkBufferData(buffer), 0, static_cast<size_t>(bytes));
  ++liveBuffers_;
  return new vidVK_BUFFER(buffer, static_cast<int32_t>(bytes));
}

vidGPU_BUFFER *vidVK_DRIVER::CreateGpuBuffer(int32_t size, int32_t) { return MakeBuffer(size, nullptr); }

vidGPU_BUFFER *vidVK_DRIVER::CreateVertexBuffer(int32_t elementSize, int32_t, uint32_t, int32_t count, int32_t stride,
                                                const void *initial) {
  const int64_t each = stride > 0 ? stride : elementSize;
  if (each <= 0 || count <= 0) return nullptr;
  return MakeBuffer(each * static_cast<int64_t>(count), initial);
}

void vidVK_DRIVER::DestroyBuffer(vidGPU_BUFFER *buffer) {
  if (!buffer) return;
  auto *b = static_cast<vidVK_BUFFER *>(buffer);
  platVkDestroyBuffer(device_, b->buffer);
  delete b;
  --liveBuffers_;
}
