// The application driver: carries the program from the module start-up list
// to the teardown list. In order: start-up list, log flush, boot and initial
// packages, the start-up barrier, post-start callbacks, script loading, the
// script entry point, the deferred command-line commands, pre-loop
// callbacks, the main loop, script termination, shutdown callbacks, teardown
// list, and the application object's destruction.
#pragma once

#include <cstdint>

struct apAPP_DESC;

// Runs the program on the process-wide application object (gsSetApplication).
// False when there is no application object or the start-up list failed
// (the failing step has been reported; only the teardown list ran then).
bool gsRunApplication(apAPP_DESC &desc);

// The script host's side of the driver. Until a host is installed, loading
// and the entry point say on the log that scripts are not available, and the
// program runs without a script program.
struct gsKVL_HOST {
  // Compiles and loads the entry module ("main.main") and its imports.
  bool (*loadEntryModule)(const char *moduleName) = nullptr;
  void (*runPendingInitialisers)() = nullptr;
  // Creates the entry object (CONFIG.kvlEntryPointClassName) under its
  // variable name; true when its constructor ran without error.
  bool (*callEntryPoint)() = nullptr;
  // Calls the entry object's Term and disposes of it.
  void (*callTermination)() = nullptr;
};
void gsSetKvlHost(const gsKVL_HOST *host);

// Loads the scripts and property sheets (development path: the entry module
// from source, when KVL.Loading.UseKVLBundle is false).
void gsLoadKvlScripts();
// Calls the script entry point; true (and the termination owed) on success.
bool gsKvlStart();
// Runs the termination callback when one is owed.
void gsKvlTerminate();
// Terminates and re-enters the script program.
void gsKvlRestart();
// Returns once everything queued on the engine workers during start-up has
// been picked up.
void gsWaitForEngineWorkers();
