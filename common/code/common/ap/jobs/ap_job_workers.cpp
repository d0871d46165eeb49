// Worker counts of the engine and misc job managers.
#include "common/ap/jobs/ap_job_workers.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_string.h"

#include <algorithm>

apJOB_WORKER_COUNTS apJobWorkerCountsDerive(bool dedicatedServer, int32_t physicalCores, int32_t logicalProcessors,
                                            int32_t configuredEngine, int32_t configuredMisc) {
  apJOB_WORKER_COUNTS counts;
  if (!dedicatedServer && physicalCores >= 7) {
    counts.engine = std::clamp(physicalCores - 2, 3, 8);
    counts.misc = std::clamp(physicalCores / 2, 1, 8);
  } else {
    counts.engine = std::clamp(logicalProcessors, 3, 8);
    counts.misc = std::clamp(logicalProcessors / 2, 1, 8);
  }
  if (configuredEngine != 0) counts.engine = configuredEngine;
  if (configuredMisc != 0) counts.misc = configuredMisc;
  if (dedicatedServer) counts.misc = 0;
  return counts;
}

// A negative count would start a manager without workers, whose jobs then
// never run: it is reported and the derived count used instead.
static int32_t ConfiguredCount(const apCFG_VAR_INT &var) {
  int32_t count = var.Get();
  if (count >= 0) return count;
  apLogText(apLOG_LEVEL_WARNING, "cfg",
            dsSTRING::Format("%s is %d: a worker count cannot be negative, the count is derived", var.Name(), count)
                .CStr());
  return 0;
}

apJOB_WORKER_COUNTS apJobWorkerCounts() {
  int32_t logical = 0, cores = 0, coresAgain = 0;
  osGetProcessorInfo(&logical, &cores, &coresAgain);
  return apJobWorkerCountsDerive(apCfgVars::Multiplayer_IsDedicatedServer.Get(), cores, logical,
                                 ConfiguredCount(apCfgVars::CONFIG_Threads_EngineWorkersCount),
                                 ConfiguredCount(apCfgVars::CONFIG_Threads_MiscWorkersCount));
}
