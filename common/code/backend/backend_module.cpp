// Start-up and teardown of the backend script interface.
#include "backend/backend_module.h"

#include "backend/backend_common_functions.h"
#include "backend/backend_error_reporting.h"
#include "backend/backend_record_stats.h"
#include "backend/backend_server_time.h"
#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

kvlSYSTEM *RunningSystem(const char *step) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) apLOG(apLOG_LEVEL_ERROR, "backend/client", "%s: the script system is not running", step);
  return system;
}

void BindSha1Hex(kvlFUNC_SIGNATURE &function) {
  function.GetOwner()->BindFunction(backendSHA1_HEX_HASH, backendSha1HexThunk, kvlFuncSignatureCheckKvlString1String,
                                    nullptr);
}

void BindGetServerTime(kvlFUNC_SIGNATURE &function) {
  function.GetOwner()->BindFunction(backendGET_SERVER_TIME_HASH, backendGetServerTimeThunk,
                                    kvlFuncSignatureCheckDateTime0, nullptr);
}

void BindNoOperation(kvlFUNC_SIGNATURE &function) {
  function.GetOwner()->BindFunction(backendNO_OPERATION_HASH, backendNoOperationThunk, kvlFuncSignatureCheckVoid0,
                                    nullptr);
}

}  // namespace

bool backendCommonInit() {
  kvlSYSTEM *system = RunningSystem("backendCommonInit");
  if (!system) return false;
  system->AddGlobalObjectCallback(backendSHA1_HEX_HASH, BindSha1Hex);
  system->AddGlobalObjectCallback(backendGET_SERVER_TIME_HASH, BindGetServerTime);
  system->AddGlobalObjectCallback(backendNO_OPERATION_HASH, BindNoOperation);
  return true;
}

bool backendClientInit() {
  kvlSYSTEM *system = RunningSystem("backendClientInit");
  if (system) {
    system->AddClassLoadedCallback(backendPLAYLIST_STAT_CLASS_HASH, backendBindPlaylistStat);
    system->AddClassLoadedCallback(backendDATA_CENTER_STAT_CLASS_HASH, backendBindDataCenterStat);
  }
  // Stopping the client before a report, and reporting script errors, do
  // not wait for scripts.
  backendInstallErrorReporting();
  return system != nullptr;
}

void backendClientDone() {
  backendReleaseDataCenterStatClass();
  backendReleasePlaylistStatClass();
}
