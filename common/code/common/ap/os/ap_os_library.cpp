// Shared libraries and outside stop requests over the platform layer.
#include "common/ap/os/ap_os_library.h"

#include "common/ap/log/ap_log.h"
#include "platform/os/plat_library.h"
#include "platform/os/plat_signal.h"

osLIBRARY osLoadLibrary(const char *fileName) {
  char error[512] = {};
  void *handle = platLoadLibraryBesideExecutable(fileName, error, sizeof(error));
  if (!handle)
    apLOG(apLOG_LEVEL_ERROR, "os/library", "Can't load library '%s' from the executable's folder: %s",
          fileName ? fileName : "", error);
  return static_cast<osLIBRARY>(handle);
}

void *osGetLibrarySymbol(osLIBRARY library, const char *name) { return platLibrarySymbol(library, name); }

void osFreeLibrary(osLIBRARY library) { platFreeLibrary(library); }

bool osInstallQuitSignals(osQUIT_SIGNAL_FN fn) { return platInstallQuitSignals(fn); }

bool osInstallCloseSignals(osCLOSE_SIGNAL_FN fn) { return platInstallCloseSignals(fn); }

void osRemoveCloseSignals() { platRemoveCloseSignals(); }
