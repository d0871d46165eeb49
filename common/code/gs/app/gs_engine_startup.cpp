// The application's steps of the engine start-up table.
#include "gs/app/gs_engine_startup.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/startup/ap_service_registry.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_application.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_startup_steps.h"
#include "gs/kvl/gs_kvl_config_binder.h"
#include "gs/kvl/gs_kvl_config_manager.h"
#include "gs/kvl/gs_kvl_file_system.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_lib_async.h"
#include "gs/kvl/gs_kvl_render_visibility.h"
#include "gs/kvl/gs_kvl_tag_manager.h"
#include "gs/kvl/gs_kvl_value_hooks.h"
#include "gs/startup/gs_engine_table.h"
#include "gs/startup/gs_startup_tasks.h"

static bool JobManagersInit(apSERVICE_REGISTRY &) {
  if (!gsMT_InitJobMng()) return false;
  gsSetStartupJobManager(engJobMng);
  return true;
}
static void JobManagersDone(apSERVICE_REGISTRY &) {
  gsSetStartupJobManager(nullptr);
  gsMT_DoneJobMng();
  gsMT_ReleaseJobManagers();
}

static bool AppWindowInit(apSERVICE_REGISTRY &) {
  apAPPLICATION *app = gsGetApplication();
  return !app || app->CreateAppWindow();
}
static void AppWindowDone(apSERVICE_REGISTRY &) {
  if (apAPPLICATION *app = gsGetApplication()) app->DestroyAppWindow();
}

// No video driver yet: it asks for no render workers.
static bool JobManagersVideoInit(apSERVICE_REGISTRY &) { return gsMT_InitJobMngVideo(0); }
static void JobManagersVideoDone(apSERVICE_REGISTRY &) { gsMT_DoneJobMngVideo(); }

static bool ResInit(apSERVICE_REGISTRY &registry) { return gsResInit(registry); }
static void ResDone(apSERVICE_REGISTRY &) { gsResDone(); }

static bool MsgInit(apSERVICE_REGISTRY &) { return gsMsgInit(); }
static void MsgDone(apSERVICE_REGISTRY &) { gsMsgDone(); }

// The script system is up by now: ConfigManager binds through it.
static bool ConfigManagerInit(apSERVICE_REGISTRY &) {
  gsConfigManagerSetBinder(gsKvlConfigScriptBinder());
  return gsConfigManagerInit();
}
static void ConfigManagerDone(apSERVICE_REGISTRY &) {
  gsConfigManagerDone();
  gsConfigManagerSetBinder(nullptr);
}

void gsKvlScriptFrameStart() {
  gsKvlAsyncRequestManager *requests = gsKvlAsyncRequests();
  if (!requests || requests->PendingCount() == 0) return;
  // The work of the requests queued since the last script frame runs first,
  // so that no future completes without its result.
  requests->RunFrameTask();
  gsKvlAsyncRequestsFrame();
}

static int32_t g_scriptFrameStartId = 0;

bool gsKvlSystemStepInit() {
  gsKvlInstallGameValueHooks();
  if (!gsKvlLibInit()) {
    gsKvlRemoveGameValueHooks();
    return false;
  }
  // The script frame is the frame's process pass: its first entry.
  if (!g_scriptFrameStartId) g_scriptFrameStartId = gsGetFrameHub().processFrame.Add(&gsKvlScriptFrameStart);
  return true;
}

void gsKvlSystemStepDone() {
  if (g_scriptFrameStartId) gsGetFrameHub().processFrame.Remove(g_scriptFrameStartId);
  g_scriptFrameStartId = 0;
  gsKvlLibDone();
  gsKvlRemoveGameValueHooks();
}

static bool TagManagerInit(apSERVICE_REGISTRY &) { return gsKvlTagManagerInit(); }
static void TagManagerDone(apSERVICE_REGISTRY &) { gsKvlTagManagerDone(); }
static bool TimeInfoInit(apSERVICE_REGISTRY &) { return gsKvlTimeInfoInit(); }
static void TimeInfoDone(apSERVICE_REGISTRY &) { gsKvlTimeInfoDone(); }
static bool RenderVisibilityInit(apSERVICE_REGISTRY &) { return gsKvlRenderVisibilityInit(); }
static void RenderVisibilityDone(apSERVICE_REGISTRY &) { gsKvlRenderVisibilityDone(); }

static bool KvlSystemInit(apSERVICE_REGISTRY &) { return gsKvlSystemStepInit(); }
static bool FileSystemInit(apSERVICE_REGISTRY &) { return gsFileSystemInit(); }
static void FileSystemDone(apSERVICE_REGISTRY &) { gsFileSystemDone(); }
static void KvlSystemDone(apSERVICE_REGISTRY &) { gsKvlSystemStepDone(); }

// The table sets the activation bits; the window takes the focus.
static bool Activate(apSERVICE_REGISTRY &) {
  if (apAPPLICATION *app = gsGetApplication()) app->SetAppFocus();
  return true;
}

// The frame hub is made on first use; its active objects stop before the
// resource services go.
static void ResAndActiveObjectsDone(apSERVICE_REGISTRY &registry) {
  gsGetFrameHub().StopAllActiveObjects();
  ResDone(registry);
}

void gsInstallAppEngineSteps() {
  // A failed named step is reported the way the module start-up list
  // reports its own: by name at level critical, then the run ends.
  gsSetStepFailureReporter(gsReportFailedStep);
  gsSetEngineStep("gsMT_InitJobMng", JobManagersInit, JobManagersDone);
  gsSetEngineStep(gsSTEP_APP_WINDOW, AppWindowInit, AppWindowDone);
  gsSetEngineStep("gsMT_InitJobMngVideo", JobManagersVideoInit, JobManagersVideoDone);
  gsSetEngineStep("gsResInit", ResInit, ResAndActiveObjectsDone);
  gsSetEngineStep("gsMsgInit", MsgInit, MsgDone);
  gsSetEngineStep("gsConfigManagerInit", ConfigManagerInit, ConfigManagerDone);
  // The engine script library (collision, date and time, asynchronous
  // requests, its natives, local saves and meshes) starts with the script
  // system step of the table.
  gsSetEngineStep("gsKvlSystemInit", KvlSystemInit, KvlSystemDone);
  gsSetEngineStep("gsFileSystemInit", FileSystemInit, FileSystemDone);
  gsSetEngineStep(gsSTEP_ACTIVATE, Activate, nullptr);
  gsSetEngineStep("gsKvlTagManagerInit", TagManagerInit, TagManagerDone);
  gsSetEngineStep("gsKvlTimeInfoInit", TimeInfoInit, TimeInfoDone);
  gsSetEngineStep("gsKvlRenderVisibilityInit", RenderVisibilityInit, RenderVisibilityDone);
}
