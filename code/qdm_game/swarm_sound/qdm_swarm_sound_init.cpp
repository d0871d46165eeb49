// The swarm-sound prop's description class and its registration.
#include "qdm_game/swarm_sound/qdm_swarm_sound_init.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/runtime/kvl_system.h"
#include "qdm_game/props/qdm_prop_library.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound_kvl.h"

bool qdmPROP_SWARM_SOUND_DESC::IsKindOf(const char *name) const {
  return name && (std::strcmp(name, "prop_swarm_sound") == 0 || std::strcmp(name, "prop_base") == 0 ||
                  std::strcmp(name, "object") == 0);
}

void qdmPROP_SWARM_SOUND_DESC::WriteBin(apSTREAM &stream) const {
  int32_t version = kClassVersion;
  stream.Write(&version, sizeof(version), 4);
}

bool qdmPROP_SWARM_SOUND_DESC::ReadBin(apSTREAM &stream) {
  int32_t version = -1;
  stream.Read(&version, sizeof(version), 4);
  if (version != kClassVersion) {
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "prop_swarm_sound: saved with class version %d, this build reads %d",
          version, kClassVersion);
    return false;
  }
  return true;
}

bool qdmSwarmSoundInit() {
  kvlSYSTEM *system = kvlGetSystem();
  // Without a script system (tools, some tests) there is nothing to bind;
  // the prop class is registered all the same.
  if (system) system->AddClassLoadedCallback(qdmSWARM_SOUND_CLASS_HASH, qdmKvlSwarmSoundBind);
  // A second registration of the name is refused by the library itself.
  propGetDescLibrary()->RegisterClassOf<qdmPROP_SWARM_SOUND_DESC>("prop_swarm_sound", "prop_base");
  if (system) {
    system->AddClassLoadedCallback(qdmSWARM_SOUND_MANAGER_CLASS_HASH, qdmKvlSwarmSoundManagerBind);
    qdmKvlSwarmSoundStartEvents();
  }
  return true;
}

void qdmSwarmSoundDone() {
  qdmKvlSwarmSoundStopEvents();
  if (kvlSYSTEM *system = kvlGetSystem()) {
    system->RemoveClassLoadedCallback(qdmSWARM_SOUND_MANAGER_CLASS_HASH);
    system->RemoveClassLoadedCallback(qdmSWARM_SOUND_CLASS_HASH);
  }
  qdmKvlSwarmSoundManagerClass().Reset();
  qdmKvlSwarmSoundClass().Reset();
}
