// Vulkan through the system loader: adapter enumeration, a device with one
// graphics queue, and host-visible buffers. Vulkan handles stay inside this
// layer; the video driver sees opaque objects and plain records.
//
// On a machine without a Vulkan driver (no ICD, or the loader failing) the
// enumeration finds nothing and the video start-up takes the null driver.
// One Vulkan instance serves the process from the first call on: the
// drivers the loader found then (VK_ICD_FILENAMES included) stay the ones
// used.
#pragma once

#include <cstddef>
#include <cstdint>

struct platVK_ADAPTER {
  char name[256] = "";
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t apiVersion = 0;
  uint32_t driverVersion = 0;
  bool cpu = false;            // a software rasteriser (lavapipe)
  bool integrated = false;     // shares the system's memory
  uint64_t deviceLocalBytes = 0;
};

// Fills up to capacity adapters in the loader's order; answers how many
// exist (0 when Vulkan is unavailable; error then says why when given).
int32_t platVkEnumerateAdapters(platVK_ADAPTER *out, int32_t capacity, char *error = nullptr,
                                size_t errorSize = 0);

struct platVK_DEVICE;
// The adapter's logical device and its first graphics queue.
// Null on failure, with the reason in error.
platVK_DEVICE *platVkCreateDevice(int32_t adapterIndex, char *error, size_t errorSize);
// Waits for the device to go idle, then releases everything it made.
void platVkDestroyDevice(platVK_DEVICE *device);
const platVK_ADAPTER &platVkDeviceAdapter(const platVK_DEVICE *device);
bool platVkDeviceWaitIdle(platVK_DEVICE *device);

// Host-visible, coherent buffers (uniform, storage, vertex, index and
// indirect use), mapped for their whole life.
struct platVK_BUFFER;
platVK_BUFFER *platVkCreateBuffer(platVK_DEVICE *device, uint64_t size);
void platVkDestroyBuffer(platVK_DEVICE *device, platVK_BUFFER *buffer);
void *platVkBufferData(platVK_BUFFER *buffer);
uint64_t platVkBufferSize(const platVK_BUFFER *buffer);
