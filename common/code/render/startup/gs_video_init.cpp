// The video start-up step: driver choice with its crash guard, the device on
// the render thread, the loading message pump.
#include "render/startup/gs_video_init.h"

#include <mutex>

#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/startup/ap_service_registry.h"
#include "drv/source/video/choice/vid_driver_choice.h"
#include "drv/source/video/context/vid_gpu.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_loading_pump.h"
#include "gs/app/gs_video_request.h"
#include "gs/engine_control/gs_quality_settings.h"
#include "gs/startup/gs_engine_table.h"

namespace {

const char kRender[] = "render";
const char kVulkanFallback[] = "Video.vulkanFallback";

bool ReadFallback() {
  const apCONFIG *config = apGetConfig();
  if (!config || !apCfgHasValue(config, kVulkanFallback)) return false;
  const dsJSON v = apCfgGetValue(config, kVulkanFallback);
  return v.GetKind() == dsJSON_BOOL && v.GetBool();
}

void WriteFallback(bool value) {
  apCONFIG *config = apGetOrCreateConfig();
  dsJSON parent;
  dsSTRING key;
  apCfgMakeParent(config, kVulkanFallback, parent, key);
  config->SetBool(kVulkanFallback, value);
  apCfgSaveSection(config, "video", false);
}

void OnRenderThread(const dsCALLABLE<void()> &call) {
  if (gsRenderMng) gsRenderMng->RunAndWait(call);
  else call();
}

vidDRIVER_RECOMMENDER_VULKAN g_recommender;

// The loading screen's constant buffer, made once the device exists.
vidGPU_BUFFER *g_loadingConstants = nullptr;
int32_t g_releaseConstantsId = 0;

void ReleaseLoadingConstants() {
  if (vidDRIVER *driver = vidGetDriver())
    if (g_loadingConstants) driver->ReleaseObject(g_loadingConstants);
  g_loadingConstants = nullptr;
}

// Takes the driver down and forgets the list: what a failed start-up leaves
// must not look like a working driver to later steps.
void UnloadDriver() {
  if (g_releaseConstantsId) gsShutdownCallbacks().Remove(g_releaseConstantsId);
  g_releaseConstantsId = 0;
  ReleaseLoadingConstants();
  if (vidDRIVER *driver = vidGetDriver()) {
    OnRenderThread([driver] { driver->ReleaseDevice(true); });
    driver->Shutdown();
  }
  vidSetDriver(nullptr);
  vidSetDriverRecommender(nullptr);
  vidDriverListClear();
}

bool StepInit(apSERVICE_REGISTRY &) { return gsVideoInit(); }
void StepDone(apSERVICE_REGISTRY &) { gsVideoDone(); }

}  // namespace

bool gsVideoInit() {
  vidSETTINGS &settings = vidGetSettings();
  settings.ReadConfig();
  // The last run died while starting a Vulkan driver: this one starts on
  // the first entry, the null driver.
  if (ReadFallback()) {
    settings.adapterIndex = 0;
    settings.WriteConfig();
    WriteFallback(false);
  }

  if (vidEnumerateDrivers() == 0) {
    apLOG(apLOG_LEVEL_ERROR, kRender, "Error initializing hardware");
    return false;
  }
  vidSetDriverRecommender(&g_recommender);
  vidDRIVER *driver = gsSelectVideoDriver(vidKIND_AUTO);
  if (!driver) {
    apLOG(apLOG_LEVEL_ERROR, kRender, "Failed to select driver");
    UnloadDriver();
    return false;
  }
  // A process that dies inside the Vulkan driver's start finds the flag set
  // and starts on the null driver next time.
  const bool guarded = driver->kind == vidKIND_VULKAN;
  if (guarded) WriteFallback(true);
  apLOG(apLOG_LEVEL_MESSAGE, "file_logs/vid_init", "--- Selected driver: %s", driver->GetName());
  vidSetDriver(driver);
  if (!driver->Start()) {
    apLOG(apLOG_LEVEL_ERROR, kRender, "Failed to select driver");
    UnloadDriver();
    return false;
  }

  if (!gsRenderDriverInit()) {
    UnloadDriver();
    return false;
  }

  // The loading screen draws with a constant buffer of its own; it goes
  // with the shut-down callbacks, before the device does.
  g_loadingConstants = driver->CreateGpuBuffer(256, 0);
  g_releaseConstantsId = gsShutdownCallbacks().Add([] {
    ReleaseLoadingConstants();
    g_releaseConstantsId = 0;
  });

  // The machine's memory caps the texture quality.
  if (gsHARDWARE_POLICY *policy = gsGetHardwarePolicy()) {
    policy->OnHardwareInit();
    const int32_t memoryClass = policy->GetSystemMemoryClass();
    gsQUALITY_SETTINGS quality = gsGetQualitySettings();
    if (memoryClass < quality.levels[gsQUALITY_TEXTURES]) {
      quality.levels[gsQUALITY_TEXTURES] = memoryClass;
      gsSetQualitySettings(quality);
    }
  }

  // The driver started: the crash guard has done its work.
  if (guarded) WriteFallback(false);

  gsLoadingPumpStart();
  gsAddWindowThreadHook(&gsLoadingKeyHook);
  return true;
}

bool gsRenderDriverInit() {
  vidDRIVER *driver = vidGetDriver();
  if (!driver) return false;
  driver->EnterRenderingLock();
  bool created = false;
  OnRenderThread([&] {
    driver->SelectAdapter(vidGetSettings().outputIndex);
    created = driver->CreateDevice();
  });
  if (!created) {
    OnRenderThread([driver] { driver->ReleaseDevice(false); });
    apLOG(apLOG_LEVEL_ERROR, kRender, "Error hardware initialisation");
    driver->LeaveRenderingLock();
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(gsDisplayLock());
    gsDisplayFlags().windowModeChangePending = true;
  }
  driver->LeaveRenderingLock();
  return true;
}

void gsRenderDriverRelease(bool final) {
  vidDRIVER *driver = vidGetDriver();
  if (!driver) return;
  driver->EnterRenderingLock();
  OnRenderThread([driver, final] { driver->ReleaseDevice(final); });
  driver->LeaveRenderingLock();
}

bool gsVideoReinit() {
  if (gsLoadingPumpIsRunning()) return true;
  // Nothing made on the old device may outlive it.
  const bool hadConstants = g_loadingConstants != nullptr;
  ReleaseLoadingConstants();
  gsRenderDriverRelease(false);
  const bool ok = gsRenderDriverInit();
  if (ok && hadConstants) g_loadingConstants = vidGetDriver()->CreateGpuBuffer(256, 0);
  if (apCONFIG *config = apGetConfig()) apCfgSaveSection(config, "video", false);
  return ok;
}

void gsVideoDone() {
  gsRemoveWindowThreadHook(&gsLoadingKeyHook);
  gsLoadingPumpStop();
  UnloadDriver();
}

void gsInstallVideoEngineSteps() {
  gsSetEngineStep("gsVideoInit", StepInit, StepDone);
}
