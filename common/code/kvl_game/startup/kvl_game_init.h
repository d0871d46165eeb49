// The game library's start-up list (kvlGameInit) and its teardown
// (kvlGameDone): the script system, then each part of the library in order.
#pragma once

#include <cstdint>

/*
 * kvlGAME_STEP: one sub-step. A null init means the part is not in this
 * build: the step keeps its place and says so on the log. Only tested steps
 * can stop the list.
 */
struct kvlGAME_STEP {
  const char *name;
  bool (*init)();
  bool tested;
};

// Runs the eleven sub-steps in order. A tested step that fails is reported
// by name (critical, "fatal errors") and the list stops with false; nothing
// is undone here: the engine's teardown list calls kvlGameDone.
bool kvlGameInit();
// Undoes the steps: the reverse of start-up, except that the description
// classes go before the property-sheet classes. Safe after a start-up that
// stopped at any step.
void kvlGameDone();

// The list as kvlGameInit runs it.
const kvlGAME_STEP *kvlGameSteps(int32_t *count);
// Runs a step in place of the named one (null restores it); for tests of
// the list's failure path. False for an unknown name.
bool kvlGameOverrideStep(const char *name, bool (*init)());

// Step 1 and its counterpart: the script system, its main context and the
// module loader.
bool kvlGameSystemInit();
void kvlGameSystemDone();
// Step 11: nothing to count yet.
bool kvlGameProfileCountersInit();

// The natives of this library that the binding layer's step carries: log
// calls, system, process and file natives, ProcessInfo and ScrambledString.
bool kvlGameNativesInit();
void kvlGameNativesDone();
