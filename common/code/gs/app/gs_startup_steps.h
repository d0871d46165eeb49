// Named start-up steps: the module start-up list and the engine's inner
// start-up table are ordered lists of {name, start-up, shut-down}. Start-up
// stops at the first failing step and reports it by name; teardown runs every
// shut-down function in exact reverse order, also after a failed start-up,
// so each one accepts a module that never started.
#pragma once

#include <cstdint>

class apSERVICE_REGISTRY;

struct gsSTARTUP_STEP {
  const char *name;
  // null: the step's subsystem is not in this build yet; the step keeps its
  // place, says so on the log and start-up goes on.
  bool (*startup)(apSERVICE_REGISTRY &registry);
  void (*shutdown)(apSERVICE_REGISTRY &registry);  // null: nothing to undo
};

// Runs the steps in order, logging each by name on "engine/startup". A step
// returning false is reported by its name alone at level critical on
// "fatal errors" and stops the list: false. failedIndex (when given)
// receives the failing step's index, or -1.
bool gsRunStartupSteps(const gsSTARTUP_STEP *steps, int32_t count, apSERVICE_REGISTRY &registry,
                       int32_t *failedIndex = nullptr);
// Calls every shut-down function, last step first.
void gsRunTeardownSteps(const gsSTARTUP_STEP *steps, int32_t count, apSERVICE_REGISTRY &registry);
// Reports a failed step by name (critical, "fatal errors").
void gsReportFailedStep(const char *name);

// The line a step without a start-up function writes.
void gsLogAbsentStep(const char *stepName);
