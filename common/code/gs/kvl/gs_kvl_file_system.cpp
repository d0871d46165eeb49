// The file-system step of the engine start-up.
#include "gs/kvl/gs_kvl_file_system.h"

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/files/kvl_file_natives.h"
#include "kvl_game/files/kvl_streams.h"

bool gsFileSystemInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    // A run without scripts goes on without the script file functions.
    apLOG(apLOG_LEVEL_WARNING, "kvl", "File-system natives not registered: the script system is not running");
    return true;
  }
  kvlStreamClassesRegister(*system);
  kvlFileNativesRegister(*system);
  return true;
}

void gsFileSystemDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  kvlFileNativesUnregister(*system);
  kvlStreamClassesUnregister();
}
