// Making and releasing the engine's job managers.
#include "gs/app/gs_job_managers.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/jobs/ap_job_workers.h"
#include "common/ap/log/ap_log.h"

apJOB_MANAGER *gsMainThread = nullptr;
apJOB_MANAGER *engJobMng = nullptr;
apJOB_MANAGER *gsLevelLoadingMTMng = nullptr;
apJOB_MANAGER *gsRenderMng = nullptr;
apJOB_MANAGER *gsMiscMng = nullptr;
apJOB_MANAGER *gsRenderMTMng = nullptr;

static const char kChannel[] = "engine/startup";

static void Release(apJOB_MANAGER *&manager) {
  delete manager;  // the destructor stops the workers and waits for them
  manager = nullptr;
}

bool gsMT_InitJobMng() {
  const bool dedicated = apCfgVars::Multiplayer_IsDedicatedServer.Get();
  const apJOB_WORKER_COUNTS counts = apJobWorkerCounts();
  if (counts.engine > gsMAX_ENGINE_WORKERS) {
    apLOG(apLOG_LEVEL_ERROR, kChannel,
          "CONFIG.Threads.EngineWorkersCount %d is refused: the frame has per-worker tasks for at most %d workers",
          counts.engine, gsMAX_ENGINE_WORKERS);
    return false;
  }
  gsMainThread = new apJOB_MANAGER("gsMainThread", 0, 0, 8192);
  engJobMng = new apJOB_MANAGER("engJobMng", counts.engine, apCfgVars::CONFIG_Threads_EnginePriority.Get(), 16384,
                                0x40000, apCfgVars::CONFIG_Threads_EngineAffinityMask.Get());
  gsLevelLoadingMTMng =
      new apJOB_MANAGER("gsLevelLoadingMTMng", 1, apCfgVars::CONFIG_Threads_LevelLoadingMTPriority.Get(), 32, 0x20000,
                        apCfgVars::CONFIG_Threads_LevelLoadingMTAffinityMask.Get());
  if (!dedicated) {
    gsRenderMng = new apJOB_MANAGER("gsRenderMng", 1, 4, 32, 0x20000, apCfgVars::CONFIG_Threads_RenderAffinityMask.Get(),
                                    true);
    gsMiscMng = new apJOB_MANAGER("gsMiscMng", counts.misc < 1 ? 1 : counts.misc, 2, 32, 0x20000,
                                  apCfgVars::CONFIG_Threads_MiscAffinityMask.Get());
  }
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Job managers: %d engine workers, %d misc workers%s", counts.engine,
        gsMiscMng ? gsMiscMng->GetWorkerCount() : 0, dedicated ? " (dedicated server)" : "");
  return true;
}

bool gsMT_InitJobMngVideo(int32_t videoRenderWorkers) {
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get() || videoRenderWorkers < 1 || gsRenderMTMng) return true;
  gsRenderMTMng = new apJOB_MANAGER("gsRenderMTMng", videoRenderWorkers, 4, 32, 0x20000,
                                    apCfgVars::CONFIG_Threads_RenderMTAffinityMask.Get());
  return true;
}

void gsMT_DoneJobMngVideo() { Release(gsRenderMTMng); }

void gsMT_DoneJobMng() {
  Release(engJobMng);
  Release(gsRenderMng);
  Release(gsMiscMng);
  Release(gsMainThread);
  Release(gsLevelLoadingMTMng);
}

void gsMT_ReleaseJobManagers() {
  Release(gsRenderMng);
  Release(gsRenderMTMng);
  Release(gsMiscMng);
  Release(gsMainThread);
}

int32_t gsEngineWorkerCount() { return engJobMng ? engJobMng->GetWorkerCount() : 0; }
