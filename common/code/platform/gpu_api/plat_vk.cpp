// Vulkan instance, device and buffers over the system loader.
#include "platform/gpu_api/plat_vk.h"

#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

struct platVK_DEVICE {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queueFamily = 0;
  VkPhysicalDeviceMemoryProperties memory{};
  platVK_ADAPTER adapter;
};

struct platVK_BUFFER {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void *data = nullptr;
  uint64_t size = 0;
};

namespace {

void Fail(char *error, size_t size, const char *what, VkResult result) {
  if (error && size) std::snprintf(error, size, "%s failed (VkResult %d)", what, static_cast<int>(result));
}

VkInstance CreateInstance(VkResult &result) {
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "QDM";
  app.pEngineName = "QDM";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  result = vkCreateInstance(&info, nullptr, &instance);
  return result == VK_SUCCESS ? instance : VK_NULL_HANDLE;
}

// One instance serves the whole process, as the loader intends: the drivers
// it loads stay loaded, and enumerating again costs no driver start. A
// failure is not kept, so a driver installed later is still found.
std::mutex g_instanceLock;
VkInstance g_instance = VK_NULL_HANDLE;

VkInstance Instance(VkResult &result) {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  result = VK_SUCCESS;
  if (!g_instance) g_instance = CreateInstance(result);
  return g_instance;
}

std::vector<VkPhysicalDevice> PhysicalDevices(VkInstance instance) {
  uint32_t count = 0;
  if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS) return {};
  std::vector<VkPhysicalDevice> devices(count);
  if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0) return {};
  devices.resize(count);
  return devices;
}

platVK_ADAPTER Describe(VkPhysicalDevice physical) {
  VkPhysicalDeviceProperties p{};
  vkGetPhysicalDeviceProperties(physical, &p);
  VkPhysicalDeviceMemoryProperties m{};
  vkGetPhysicalDeviceMemoryProperties(physical, &m);
  platVK_ADAPTER a;
  std::snprintf(a.name, sizeof(a.name), "%s", p.deviceName);
  a.vendorId = p.vendorID;
  a.deviceId = p.deviceID;
  a.apiVersion = p.apiVersion;
  a.driverVersion = p.driverVersion;
  a.cpu = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  a.integrated = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU || a.cpu;
  for (uint32_t i = 0; i < m.memoryHeapCount; ++i)
    if (m.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) a.deviceLocalBytes += m.memoryHeaps[i].size;
  return a;
}

}  // namespace

int32_t platVkEnumerateAdapters(platVK_ADAPTER *out, int32_t capacity, char *error, size_t errorSize) {
  VkResult result = VK_SUCCESS;
  VkInstance instance = Instance(result);
  if (!instance) {
    Fail(error, errorSize, "vkCreateInstance", result);
    return 0;
  }
  const std::vector<VkPhysicalDevice> devices = PhysicalDevices(instance);
  for (size_t i = 0; i < devices.size() && static_cast<int32_t>(i) < capacity; ++i)
    if (out) out[i] = Describe(devices[i]);
  if (devices.empty() && error && errorSize) std::snprintf(error, errorSize, "no Vulkan device");
  return static_cast<int32_t>(devices.size());
}

platVK_DEVICE *platVkCreateDevice(int32_t adapterIndex, char *error, size_t errorSize) {
  VkResult result = VK_SUCCESS;
  auto *d = new platVK_DEVICE();
  d->instance = Instance(result);
  if (!d->instance) {
    Fail(error, errorSize, "vkCreateInstance", result);
    delete d;
    return nullptr;
  }
  const std::vector<VkPhysicalDevice> devices = PhysicalDevices(d->instance);
  if (adapterIndex < 0 || adapterIndex >= static_cast<int32_t>(devices.size())) {
    if (error && errorSize) std::snprintf(error, errorSize, "no Vulkan device %d", adapterIndex);
    platVkDestroyDevice(d);
    return nullptr;
  }
  d->physical = devices[adapterIndex];
  d->adapter = Describe(d->physical);
  vkGetPhysicalDeviceMemoryProperties(d->physical, &d->memory);

  uint32_t familyCount = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(d->physical, &familyCount, nullptr);
  std::vector<VkQueueFamilyProperties> families(familyCount);
  vkGetPhysicalDeviceQueueFamilyProperties(d->physical, &familyCount, families.data());
  bool found = false;
  for (uint32_t i = 0; i < familyCount && !found; ++i)
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      d->queueFamily = i;
      found = true;
    }
  if (!found) {
    if (error && errorSize) std::snprintf(error, errorSize, "%s has no graphics queue", d->adapter.name);
    platVkDestroyDevice(d);
    return nullptr;
  }
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{};
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue.queueFamilyIndex = d->queueFamily;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  result = vkCreateDevice(d->physical, &info, nullptr, &d->device);
  if (result != VK_SUCCESS) {
    Fail(error, errorSize, "vkCreateDevice", result);
    d->device = VK_NULL_HANDLE;
    platVkDestroyDevice(d);
    return nullptr;
  }
  vkGetDeviceQueue(d->device, d->queueFamily, 0, &d->queue);
  return d;
}

void platVkDestroyDevice(platVK_DEVICE *d) {
  if (!d) return;
  if (d->device) {
    vkDeviceWaitIdle(d->device);
    vkDestroyDevice(d->device, nullptr);
  }
  delete d;
}

const platVK_ADAPTER &platVkDeviceAdapter(const platVK_DEVICE *device) { return device->adapter; }

bool platVkDeviceWaitIdle(platVK_DEVICE *device) {
  return device && device->device && vkDeviceWaitIdle(device->device) == VK_SUCCESS;
}

platVK_BUFFER *platVkCreateBuffer(platVK_DEVICE *d, uint64_t size) {
  if (!d || !d->device || size == 0) return nullptr;
  auto *b = new platVK_BUFFER();
  b->size = size;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
               VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
               VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vkCreateBuffer(d->device, &info, nullptr, &b->buffer) != VK_SUCCESS) {
    delete b;
    return nullptr;
  }
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(d->device, b->buffer, &req);
  const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  uint32_t type = UINT32_MAX;
  for (uint32_t i = 0; i < d->memory.memoryTypeCount && type == UINT32_MAX; ++i)
    if ((req.memoryTypeBits & (1u << i)) && (d->memory.memoryTypes[i].propertyFlags & wanted) == wanted) type = i;
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = type;
  if (type == UINT32_MAX || vkAllocateMemory(d->device, &alloc, nullptr, &b->memory) != VK_SUCCESS ||
      vkBindBufferMemory(d->device, b->buffer, b->memory, 0) != VK_SUCCESS ||
      vkMapMemory(d->device, b->memory, 0, VK_WHOLE_SIZE, 0, &b->data) != VK_SUCCESS) {
    platVkDestroyBuffer(d, b);
    return nullptr;
  }
  return b;
}

void platVkDestroyBuffer(platVK_DEVICE *d, platVK_BUFFER *b) {
  if (!b) return;
  if (d && d->device) {
    if (b->data) vkUnmapMemory(d->device, b->memory);
    if (b->buffer) vkDestroyBuffer(d->device, b->buffer, nullptr);
    if (b->memory) vkFreeMemory(d->device, b->memory, nullptr);
  }
  delete b;
}

void *platVkBufferData(platVK_BUFFER *buffer) { return buffer ? buffer->data : nullptr; }
uint64_t platVkBufferSize(const platVK_BUFFER *buffer) { return buffer ? buffer->size : 0; }
