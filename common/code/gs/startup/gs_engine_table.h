// The engine start-up table: the step of the module start-up list that
// starts the game systems, running the client's or the dedicated server's
// ordered list of named steps, and the matching done sequences.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"

class apSERVICE_REGISTRY;

typedef dsCALLABLE<bool(apSERVICE_REGISTRY &)> gsENGINE_STEP_INIT;
typedef dsCALLABLE<void(apSERVICE_REGISTRY &)> gsENGINE_STEP_DONE;

/*
  The steps are data walked by a loop; each step is found by its name in the
  step registry, where the module that starts it installs its start-up and
  shut-down functions (gsSetEngineStep, from the module's own start-up code
  or the executable's). A step nobody installed has nothing to start in this
  build and succeeds. The tables' unnamed parts are installed under the names
  below; their failure ends the table without a report of its own.
*/
// Unnamed parts of the tables.
#define gsSTEP_APP_WINDOW "<app window>"              // CreateAppWindow / DestroyAppWindow
#define gsSTEP_LEVEL_SYSTEM_CREATE "<level system>"   // create (init) and shut down + destroy (done)
#define gsSTEP_LEVEL_SYSTEM_INIT "<level system init>"
#define gsSTEP_GAME_RENDERER "<game renderer>"        // create and destroy
#define gsSTEP_GAME_RENDERER_SHUTDOWN "<game renderer shutdown>"
#define gsSTEP_SYS_CFG "<system configuration>"       // create and destroy
#define gsSTEP_ERROR_TEXT_DISPLAY "<error text display>"
#define gsSTEP_UNNAMED_EMPTY "<empty step>"
#define gsSTEP_OBB_ON_DESTROY_LEVEL "<obb cache on level destroy>"
#define gsSTEP_ACTIVATE "<activate>"                  // SetAppFocus and the frame-skip release
#define gsSTEP_HARDWARE_REPORT "<hardware report>"
#define gsSTEP_RESOURCE_BUFFER_ALLOCATOR "<resource buffer allocator>"
#define gsSTEP_CONSOLE_DEBUG_DRAW "<console debug draw>"
#define gsSTEP_VIDEO_DONE "<video done>"

// Installs (or with both empty, removes) a step's functions; false when the
// registry is full. name must stay valid (a literal).
bool gsSetEngineStep(const char *name, const gsENGINE_STEP_INIT &init, const gsENGINE_STEP_DONE &done);
// Back to the built-in steps only.
void gsResetEngineSteps();

// Reports a failed named step (the name alone); by default the fatal-error
// path. The table returns false when the reporter returns.
typedef void (*gsSTEP_FAILURE_REPORTER)(const char *stepName);
void gsSetStepFailureReporter(gsSTEP_FAILURE_REPORTER reporter);

// Shows a text to the user; the error-text display step installs one.
typedef void (*gsERROR_TEXT_DISPLAY)(const char *text);
void gsSetErrorTextDisplay(gsERROR_TEXT_DISPLAY display);
void gsShowErrorText(const char *text);

// Plain functions modules add before the table runs; the client path calls
// them just before its table.
typedef void (*gsPRE_INIT_CALLBACK)();
dsARRAY<gsPRE_INIT_CALLBACK> &gsGetPreInitCallbacks();

// The step of the module start-up list and its shut-down part.
bool gsInit(apSERVICE_REGISTRY &registry);
void gsDone(apSERVICE_REGISTRY &registry);
bool gsInitClient(apSERVICE_REGISTRY &registry);
bool gsInitServer(apSERVICE_REGISTRY &registry);
void gsDoneClient(apSERVICE_REGISTRY &registry);
void gsDoneServer(apSERVICE_REGISTRY &registry);
bool gsDebugInit(apSERVICE_REGISTRY &registry);

// The names of a table's steps in order, unnamed parts included (for tests
// and start-up dumps); returns how many there are, writing at most capacity.
// reported (may be null) tells which of them are reported by name.
int32_t gsEngineTableStepNames(bool server, const char **names, bool *reported, int32_t capacity);
