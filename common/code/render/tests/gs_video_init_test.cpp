// The video start-up: Vulkan on lavapipe when the loader has it, the null
// driver when it has not, the crash guard of the Vulkan start, and a failed
// device creation that is reported and leaves nothing loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ap_cfg_test_util.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "drv/source/video/choice/vid_driver_choice.h"
#include "drv/source/video/context/vid_gpu.h"
#include "drv/source/video/context/vid_recording_context.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_loading_pump.h"
#include "gs/engine_control/gs_quality_settings.h"
#include "render/startup/gs_video_init.h"

namespace {

const char kLavapipe[] = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// A Vulkan-kind entry whose device cannot be made.
int g_failingShutdowns = 0;
class FAILING_DRIVER final : public vidDRIVER {
public:
  FAILING_DRIVER() : vidDRIVER(vidKIND_VULKAN, vidVENDOR_OTHER, 1, 0) {}
  const char *GetName() const override { return "failing"; }
  bool CreateDevice() override { return false; }
  void Shutdown() override { ++g_failingShutdowns; }
  vidGPU_BUFFER *CreateGpuBuffer(int32_t, int32_t) override { return nullptr; }
  vidGPU_BUFFER *CreateVertexBuffer(int32_t, int32_t, uint32_t, int32_t, int32_t, const void *) override {
    return nullptr;
  }
  void ReleaseObject(vidGPU_BUFFER *) override {}
  void DestroyBuffer(vidGPU_BUFFER *) override {}
};

class GsVideoInit : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    const char *old = std::getenv("VK_ICD_FILENAMES");
    hadIcd = old != nullptr;
    icd = old ? old : "";
  }
  void TearDown() override {
    gsVideoDone();
    vidSetDriverEnumerator(nullptr);
    if (hadIcd) setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
    else unsetenv("VK_ICD_FILENAMES");
    CfgFixture::TearDown();
  }
  void Apply(int32_t adapterId, bool fallback) {
    const std::string doc = R"({"cfg_header": {"version": 1, "saveMap": {"video": "Video"}},
        "Video": {"AdapterId": )" + std::to_string(adapterId) + R"(, "Output": 0, "vulkanFallback": )" +
                            (fallback ? "true" : "false") + "}}";
    apCfgApplyJson(CfgParse(doc.c_str()), "game.cfg", &storage);
  }
  bool UseLavapipe() {
    if (!std::filesystem::exists(kLavapipe)) return false;
    setenv("VK_ICD_FILENAMES", kLavapipe, 1);
    return true;
  }
  bool Fallback() { return Value("Video.vulkanFallback").GetBool(); }
  int32_t AdapterId() { return static_cast<int32_t>(Value("Video.AdapterId").GetInt()); }
  MemoryStorage storage;
  std::string icd;
  bool hadIcd = false;
};

TEST_F(GsVideoInit, TheAutomaticChoiceStartsVulkanOnLavapipeAndClearsTheGuard) {
  if (!UseLavapipe()) GTEST_SKIP() << "lavapipe is not installed (mesa-vulkan-drivers)";
  Apply(-1, false);
  ASSERT_TRUE(gsVideoInit());
  vidDRIVER *driver = vidGetDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->kind, vidKIND_VULKAN);
  EXPECT_TRUE(driver->HasDevice());
  EXPECT_EQ(AdapterId(), 1);  // after the null driver's place
  EXPECT_FALSE(Fallback());
  // The guard was saved set before the driver started; the last save of the
  // section has it cleared again.
  EXPECT_EQ(storage.saved["video"].find("\"vulkanFallback\":true"), std::string::npos) << storage.saved["video"];
  EXPECT_GE(storage.saves, 2);
  EXPECT_TRUE(WasLogged(std::string("--- Selected driver: ") + driver->GetName()));
  // A re-initialisation makes a new device and leaves nothing on the old one.
  ASSERT_TRUE(gsVideoReinit());
  EXPECT_TRUE(driver->HasDevice());
  EXPECT_FALSE(WasLogged("Vulkan device released with 1 buffers alive"));
  gsVideoDone();
  EXPECT_EQ(vidGetDriver(), nullptr);
  EXPECT_EQ(vidDriverCount(), 0);
}

TEST_F(GsVideoInit, AfterADeathInTheVulkanStartTheNullDriverStarts) {
  if (!UseLavapipe()) GTEST_SKIP() << "lavapipe is not installed (mesa-vulkan-drivers)";
  Apply(1, true);
  ASSERT_TRUE(gsVideoInit());
  ASSERT_NE(vidGetDriver(), nullptr);
  EXPECT_STREQ(vidGetDriver()->GetName(), "null");
  EXPECT_EQ(AdapterId(), 0);
  EXPECT_FALSE(Fallback());
}

// The process keeps the Vulkan drivers its first instance found: a machine
// without one is a fresh process of its own.
TEST_F(GsVideoInit, WithoutAVulkanDriverTheNullDriverStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("VK_ICD_FILENAMES", "/nonexistent/qdm_icd.json", 1);
        Apply(-1, false);
        const bool ok = gsVideoInit() && vidGetDriver() && std::string(vidGetDriver()->GetName()) == "null" &&
                        AdapterId() == 0 && !Fallback();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GsVideoInit, AFailedDeviceIsReportedUnloadedAndKeepsTheGuardForTheNextStart) {
  vidSetDriverEnumerator([](dsARRAY<vidDRIVER *> &entries) { entries.Add(new FAILING_DRIVER()); });
  g_failingShutdowns = 0;
  Apply(-1, false);
  EXPECT_FALSE(gsVideoInit());
  EXPECT_TRUE(WasLogged("Error hardware initialisation"));
  EXPECT_EQ(g_failingShutdowns, 1);
  EXPECT_EQ(vidGetDriver(), nullptr);
  EXPECT_EQ(vidDriverCount(), 0);
  // The process did not get through the Vulkan start: the next one begins
  // on the first entry.
  EXPECT_TRUE(Fallback());
}

// While the loading pump holds the render thread a re-initialisation waits
// for the frames: it does nothing and reports success. (No driver here: run
// for real it fails.)
TEST_F(GsVideoInit, AReinitialisationWhileThePumpRunsDoesNothing) {
  EXPECT_FALSE(gsVideoReinit());
  gsRenderMng = new apJOB_MANAGER("render", 1);
  gsLoadingPumpStart();
  ASSERT_TRUE(gsLoadingPumpIsRunning());
  EXPECT_TRUE(gsVideoReinit());
  EXPECT_EQ(vidGetDriver(), nullptr);
  gsLoadingPumpStop();
  delete gsRenderMng;
  gsRenderMng = nullptr;
}

class MEMORY_POLICY final : public gsHARDWARE_POLICY {
public:
  explicit MEMORY_POLICY(int32_t memoryClass) : memoryClass(memoryClass) {}
  int32_t ChooseDriverType(const gsADAPTER_INFO &) override { return gsDRIVER_AUTO; }
  void ApplyDefaultPreset(gsQUALITY_SETTINGS &, const gsADAPTER_INFO &, int32_t) override {}
  void OnHardwareInit() override { ++inits; }
  int32_t GetSystemMemoryClass() override { return memoryClass; }
  void ReportHardware(const gsADAPTER_INFO *, gsHARDWARE_REPORT_SINK &) override {}
  int32_t memoryClass;
  int inits = 0;
};

TEST_F(GsVideoInit, TheMachinesMemoryCapsTheTextureQuality) {
  vidSetDriverEnumerator([](dsARRAY<vidDRIVER *> &entries) {
    entries.Add(new vidRECORDING_DRIVER(vidKIND_D3D, vidVENDOR_OTHER, 1, 0));
  });
  const gsQUALITY_SETTINGS saved = gsGetQualitySettings();
  struct CASE {
    int32_t memoryClass, quality, expected;
  } cases[] = {{1, 3, 1}, {3, 2, 2}, {0, 0, 0}};
  for (const CASE &c : cases) {
    MEMORY_POLICY policy(c.memoryClass);
    gsSetHardwarePolicy(&policy);
    gsQUALITY_SETTINGS quality = saved;
    quality.levels[gsQUALITY_TEXTURES] = c.quality;
    gsSetQualitySettings(quality);
    Apply(-1, false);
    ASSERT_TRUE(gsVideoInit());
    EXPECT_EQ(policy.inits, 1);
    EXPECT_EQ(gsGetQualitySettings().levels[gsQUALITY_TEXTURES], c.expected) << c.memoryClass << " " << c.quality;
    gsVideoDone();
    gsSetHardwarePolicy(nullptr);
  }
  gsSetQualitySettings(saved);
}

}  // namespace
