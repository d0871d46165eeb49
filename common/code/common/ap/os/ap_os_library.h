// Shared libraries and outside stop requests, as the engine sees them.
#pragma once

#include <cstdint>

typedef struct osLIBRARY_OBJECT *osLIBRARY;

// Loads fileName from the executable's own folder only (never the current
// directory or the loader's search path); null, logged on "os/library",
// when the name is not a bare file name or the library cannot be loaded.
osLIBRARY osLoadLibrary(const char *fileName);
void *osGetLibrarySymbol(osLIBRARY library, const char *name);
void osFreeLibrary(osLIBRARY library);

// SIGINT and SIGTERM call fn on the signal's thread; fn may only set flags.
// Null restores the defaults. False when the system refused.
typedef void (*osQUIT_SIGNAL_FN)(int32_t signalNumber);
bool osInstallQuitSignals(osQUIT_SIGNAL_FN fn);

// SIGHUP and SIGTERM as a console-close notice: fn runs on a watcher thread
// and may block until the program has shut down. False when one is installed
// already or the system refused.
typedef bool (*osCLOSE_SIGNAL_FN)(int32_t signalNumber);
bool osInstallCloseSignals(osCLOSE_SIGNAL_FN fn);
void osRemoveCloseSignals();
