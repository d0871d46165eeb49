// Running and tearing down named start-up steps.
#include "gs/app/gs_startup_steps.h"

#include "common/ap/log/ap_log.h"

void gsReportFailedStep(const char *name) { apLOG(apLOG_LEVEL_CRITICAL, "fatal errors", "%s", name); }

bool gsRunStartupSteps(const gsSTARTUP_STEP *steps, int32_t count, apSERVICE_REGISTRY &registry,
                       int32_t *failedIndex) {
  if (failedIndex) *failedIndex = -1;
  for (int32_t i = 0; i < count; ++i) {
    const gsSTARTUP_STEP &step = steps[i];
    apLOG(apLOG_LEVEL_MESSAGE, "engine/startup", "Start-up step %d/%d: %s", i + 1, count, step.name);
    if (!step.startup) {
      gsLogAbsentStep(step.name);
      continue;
    }
    if (step.startup(registry)) continue;
    gsReportFailedStep(step.name);
    if (failedIndex) *failedIndex = i;
    return false;
  }
  return true;
}

void gsRunTeardownSteps(const gsSTARTUP_STEP *steps, int32_t count, apSERVICE_REGISTRY &registry) {
  for (int32_t i = count - 1; i >= 0; --i)
    if (steps[i].shutdown) steps[i].shutdown(registry);
}

void gsLogAbsentStep(const char *stepName) {
  apLOG(apLOG_LEVEL_WARNING, "engine/startup", "%s: subsystem absent from this build, step skipped", stepName);
}
