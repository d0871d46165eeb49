// Start-up and teardown of the backend script interface.
#include "backend/backend_module.h"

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

void BindGetServerTime(kvlFUNC_SIGNATURE &function) {
  function.GetOwner()->BindFunction(backendGET_SERVER_TIME_HASH, backendGetServerTimeThunk,
                                    kvlFuncSignatureCheckDateTime0, nullptr);
}

}  // namespace

bool backendCommonInit() {
  kvlSYSTEM *system = RunningSystem("backendCommonInit");
  if (!system) return false;
  system->AddGlobalObjectCallback(backendGET_SERVER_TIME_HASH, BindGetServerTime);
  return true;
}

bool backendClientInit() {
  kvlSYSTEM *system = RunningSystem("backendClientInit");
  if (!system) return false;
  system->AddClassLoadedCallback(backendPLAYLIST_STAT_CLASS_HASH, backendBindPlaylistStat);
  system->AddClassLoadedCallback(backendDATA_CENTER_STAT_CLASS_HASH, backendBindDataCenterStat);
  return true;
}

void backendClientDone() {
  backendReleaseDataCenterStatClass();
  backendReleasePlaylistStatClass();
}
