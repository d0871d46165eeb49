// The error-report hook and the script-error reporter's installation.
#include "backend/backend_error_reporting.h"

#include <mutex>

#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_game_crash_handler.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The switch that hands crashes to the game's own handler and script errors
// to the backend; off unless the configuration sets it.
bool SkinkErrorHandlerOn() { return apErrorCfgBool("ShowErrors.SkinkErrorHandler", false); }

}  // namespace

void backendCrashErrorCallback(void *, const apERROR_RECORD &) {
  // Runs on whichever thread raised the error, possibly mid-crash: it reads
  // no game state and takes no lock of this module; the client checks its
  // own state.
  apLogUpdateIfReady();
  if (!SkinkErrorHandlerOn()) gsBackendClientShutdown(backendCRASH_SHUTDOWN_REASON);
}

void backendInstallErrorReporting() {
  static std::once_flag hookAdded;
  std::call_once(hookAdded, [] { apAddErrorCallback(backendCrashErrorCallback, nullptr); });
  if (SkinkErrorHandlerOn()) kvlAddErrorCallback(gsReportScriptError);
}
