// Vulkan on lavapipe: the adapter list, a device with a graphics queue and a
// mapped buffer; and nothing at all when the loader finds no driver.
#include "platform/gpu_api/plat_vk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const char kLavapipe[] = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

class PlatVk : public ::testing::Test {
protected:
  void SetUp() override {
    const char *old = std::getenv("VK_ICD_FILENAMES");
    saved = old ? old : "";
    hadOld = old != nullptr;
  }
  void TearDown() override {
    if (hadOld) setenv("VK_ICD_FILENAMES", saved.c_str(), 1);
    else unsetenv("VK_ICD_FILENAMES");
  }
  bool UseLavapipe() {
    if (!std::filesystem::exists(kLavapipe)) return false;
    setenv("VK_ICD_FILENAMES", kLavapipe, 1);
    return true;
  }
  std::string saved;
  bool hadOld = false;
};

TEST_F(PlatVk, LavapipeGivesACpuAdapterADeviceAndAMappedBuffer) {
  if (!UseLavapipe()) GTEST_SKIP() << "lavapipe is not installed (mesa-vulkan-drivers)";
  platVK_ADAPTER adapters[4];
  char error[256] = "";
  const int32_t count = platVkEnumerateAdapters(adapters, 4, error, sizeof(error));
  ASSERT_GE(count, 1) << error;
  EXPECT_TRUE(adapters[0].cpu);
  EXPECT_NE(std::strstr(adapters[0].name, "llvmpipe"), nullptr) << adapters[0].name;

  platVK_DEVICE *device = platVkCreateDevice(0, error, sizeof(error));
  ASSERT_NE(device, nullptr) << error;
  EXPECT_STREQ(platVkDeviceAdapter(device).name, adapters[0].name);
  platVK_BUFFER *buffer = platVkCreateBuffer(device, 256);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(platVkBufferSize(buffer), 256u);
  std::memset(platVkBufferData(buffer), 0x5A, 256);
  EXPECT_EQ(static_cast<uint8_t *>(platVkBufferData(buffer))[255], 0x5A);
  EXPECT_EQ(platVkCreateBuffer(device, 0), nullptr);
  platVkDestroyBuffer(device, buffer);
  EXPECT_TRUE(platVkDeviceWaitIdle(device));
  EXPECT_EQ(platVkCreateDevice(count, error, sizeof(error)), nullptr);  // past the list
  EXPECT_NE(std::strstr(error, "no Vulkan device"), nullptr) << error;
  platVkDestroyDevice(device);
}

// The process keeps the drivers its first instance found, so a machine
// without one is a fresh process of its own.
TEST_F(PlatVk, WithoutADriverThereIsNoAdapterAndNoDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("VK_ICD_FILENAMES", "/nonexistent/qdm_icd.json", 1);
        char error[256] = "";
        const bool none = platVkEnumerateAdapters(nullptr, 0, error, sizeof(error)) == 0 && error[0] != 0 &&
                          platVkCreateDevice(0, error, sizeof(error)) == nullptr;
        std::_Exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
