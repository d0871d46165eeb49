// The script classes of the profile events logger and of its step kinds
// (gs_profile_events.h holds the records they wrap).
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"

class kvlCLASS;

// Class name hashes. The step classes share the "ProfileEventHandler" stem;
// the emitter step's own name is not known, so its binder also answers to
// the name of that stem, "ProfileEventHandlerEmitterRender".
constexpr uint32_t gsKVL_PROFILE_LOGGER_HASH = kvlNameHash("ProfileEventsLogger");
constexpr uint32_t gsKVL_PROFILE_STEP_HASH = kvlNameHash("ProfileEventHandlerBase");
constexpr uint32_t gsKVL_PROFILE_CUSTOM_STEP_HASH = kvlNameHash("ProfileEventHandlerCustomEvent");
constexpr uint32_t gsKVL_PROFILE_ACTOR_STEP_HASH = kvlNameHash("ProfileEventHandlerCreateActor");
constexpr uint32_t gsKVL_PROFILE_PUSH_INST_STEP_HASH = kvlNameHash("ProfileEventHandlerPushInst");
constexpr uint32_t gsKVL_PROFILE_CAMERA_READY_STEP_HASH = kvlNameHash("ProfileEventHandlerCameraPrepared");
constexpr uint32_t gsKVL_PROFILE_CAMERA_STEP_HASH = kvlNameHash("ProfileEventHandlerCameraMove");
constexpr uint32_t gsKVL_PROFILE_EMITTER_STEP_HASH = 0x190786e4u;
constexpr uint32_t gsKVL_PROFILE_EMITTER_STEP_NAME_HASH = kvlNameHash("ProfileEventHandlerEmitterRender");
constexpr uint32_t gsKVL_PROFILE_SWAP_STEP_HASH = kvlNameHash("ProfileEventHandlerSwapBuffers");

// The class kinds, in registration order.
enum gsKVL_PROFILE_CLASS : int32_t {
  gsKVL_PROFILE_CLASS_LOGGER,
  gsKVL_PROFILE_CLASS_STEP,
  gsKVL_PROFILE_CLASS_CUSTOM_STEP,
  gsKVL_PROFILE_CLASS_ACTOR_STEP,
  gsKVL_PROFILE_CLASS_PUSH_INST_STEP,
  gsKVL_PROFILE_CLASS_CAMERA_READY_STEP,
  gsKVL_PROFILE_CLASS_CAMERA_STEP,
  gsKVL_PROFILE_CLASS_EMITTER_STEP,
  gsKVL_PROFILE_CLASS_SWAP_STEP,
  gsKVL_PROFILE_CLASS_COUNT
};

// Registers every class's binder (false, logged, without a script system);
// Done removes them in reverse order and forgets the classes.
bool gsKvlProfileClassesInit();
void gsKvlProfileClassesDone();
// The binder of one kind, for a class loaded under another name.
void gsKvlProfileClassBind(gsKVL_PROFILE_CLASS kind, kvlCLASS &cls);
// The loaded class of a kind (null while not loaded).
kvlCLASS *gsKvlProfileClass(gsKVL_PROFILE_CLASS kind);
