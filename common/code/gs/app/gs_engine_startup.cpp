// The engine start-up table and its teardown.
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
#include "gs/kvl/gs_kvl_config_manager.h"
#include "gs/kvl/gs_kvl_date_time.h"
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

static bool FrameHubReady(apSERVICE_REGISTRY &) {
  gsGetFrameHub();
  return true;
}

static bool MsgInit(apSERVICE_REGISTRY &) { return gsMsgInit(); }
static void MsgDone(apSERVICE_REGISTRY &) { gsMsgDone(); }

static bool ConfigManagerInit(apSERVICE_REGISTRY &) { return gsConfigManagerInit(); }
static void ConfigManagerDone(apSERVICE_REGISTRY &) { gsConfigManagerDone(); }

static bool DateTimeInit(apSERVICE_REGISTRY &) { return gsKvlDateTimeInit(); }
static void DateTimeDone(apSERVICE_REGISTRY &) { gsKvlDateTimeDone(); }

static bool LastGroupBegins(apSERVICE_REGISTRY &) {
  // Active from the start: the main loop runs no activation list for it.
  gsSetAppState(GS_STA_ACTIVE | GS_STA_ACTIVATE);
  if (apAPPLICATION *app = gsGetApplication()) app->SetAppFocus();
  return true;
}

static void StopActiveObjects(apSERVICE_REGISTRY &) { gsGetFrameHub().StopAllActiveObjects(); }

// A null start-up: the subsystem is not in this build yet.
static const gsSTARTUP_STEP kGroupCore[] = {
    {"gsDebugInit", nullptr, nullptr},
    {"gsMT_InitJobMng", JobManagersInit, JobManagersDone},
    {"CreateAppWindow", AppWindowInit, AppWindowDone},
    {"gsVideoInit", nullptr, nullptr},
    {"gsMT_InitJobMngVideo", JobManagersVideoInit, JobManagersVideoDone},
    {"gsCfgBiReportInit", nullptr, nullptr},
};
static const gsSTARTUP_STEP kGroupServices[] = {
    {"gsResInit", ResInit, ResDone},
    {"gsFrameHubReady", FrameHubReady, StopActiveObjects},
    {"gsKvlSystemInit", nullptr, nullptr},
    {"gsStringsInit", nullptr, nullptr},
    {"gsSceneHierCalcInit", nullptr, nullptr},
    {"gsSceneTransformInit", nullptr, nullptr},
    {"gsMsgInit", MsgInit, MsgDone},
    {"gsConfigManagerInit", ConfigManagerInit, ConfigManagerDone},
    {"gsKvlDateTimeInit", DateTimeInit, DateTimeDone},
    {"gsKvlTimeInfoInit", nullptr, nullptr},
    {"gsFileSystemInit", nullptr, nullptr},
    {"gsCameraSysInit", nullptr, nullptr},
    {"gsRenderSysInit", nullptr, nullptr},
    {"gsEngCtrlInit", nullptr, nullptr},
    {"gsKvlTagManagerInit", nullptr, nullptr},
    {"gsKvlRenderVisibilityInit", nullptr, nullptr},
};
static const gsSTARTUP_STEP kGroupLast[] = {
    {"gsActivate", LastGroupBegins, nullptr},
};

struct GROUP {
  const gsSTARTUP_STEP *steps;
  int32_t count;
};
static const GROUP kGroups[] = {
    {kGroupCore, sizeof(kGroupCore) / sizeof(kGroupCore[0])},
    {kGroupServices, sizeof(kGroupServices) / sizeof(kGroupServices[0])},
    {kGroupLast, sizeof(kGroupLast) / sizeof(kGroupLast[0])},
};

bool gsInit(apSERVICE_REGISTRY &registry) {
  gsSetAppState(GS_STA_ENGINE_STARTUP | GS_STA_STARTING | GS_STA_STARTUP_PENDING);
  for (const GROUP &group : kGroups) {
    if (gsIsQuitRequested()) {
      apLOG(apLOG_LEVEL_MESSAGE, "engine/startup", "Quit requested during the engine start-up");
      return false;
    }
    if (!gsRunStartupSteps(group.steps, group.count, registry)) return false;
  }
  return true;
}

void gsDone(apSERVICE_REGISTRY &registry) {
  for (int32_t g = static_cast<int32_t>(sizeof(kGroups) / sizeof(kGroups[0])) - 1; g >= 0; --g)
    gsRunTeardownSteps(kGroups[g].steps, kGroups[g].count, registry);
}
