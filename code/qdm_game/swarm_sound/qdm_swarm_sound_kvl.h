// The swarm sound's two script classes: the sound instance ("PropSwarmSound",
// the script object of a "prop_swarm_sound" prop, on which the manager's
// start and stop events are raised) and the manager ("SwarmSound", whose
// objects each own one qdmSWARM_SOUND_MANAGER updated as a frame task).
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound.h"

class dsDEFERRED_CALL_QUEUE;
class kvlCLASS;
class qdmSWARM_SOUND_TASK;

// The script class of actors: the argument type of Add and Remove.
constexpr uint32_t qdmKVL_ACTOR_CLASS_HASH = kvlNameHash("Iactor");

// Members of the manager's script class.
constexpr uint32_t qdmSWARM_SOUND_ADD_HASH = kvlNameHash("Add");
constexpr uint32_t qdmSWARM_SOUND_REMOVE_HASH = kvlNameHash("Remove");
constexpr uint32_t qdmSWARM_SOUND_CLEAR_HASH = kvlNameHash("Clear");
constexpr uint32_t qdmSWARM_SOUND_SOURCE_HASH = kvlNameHash("SoundSource");
constexpr uint32_t qdmSWARM_SOUND_SPEED_CURVE_HASH = kvlNameHash("SpeedCurve");
constexpr uint32_t qdmSWARM_SOUND_NEAR_SPEED_HASH = kvlNameHash("NearSpeed");
constexpr uint32_t qdmSWARM_SOUND_NEAR_RADIUS_HASH = kvlNameHash("NearRadius");
constexpr uint32_t qdmSWARM_SOUND_MAX_SOUNDS_HASH = kvlNameHash("MaxSounds");
constexpr uint32_t qdmSWARM_SOUND_CLUSTER_RADIUS_HASH = kvlNameHash("ClusterRadius");
constexpr uint32_t qdmSWARM_SOUND_MAX_MERGE_HASH = kvlNameHash("MaxMembersForMerging");

/*
  qdmKVL_SWARM_SOUND: the native part of a sound-instance object: it holds
  the prop runtime object (weakly: the prop owns it) and is the script object
  the manager's start and stop calls reach. Dies with the object, so calls
  queued for a disposed object find nobody.
*/
class qdmKVL_SWARM_SOUND : public kvlNATIVE_HOST, public qdmSWARM_SOUND_SCRIPT {
public:
  qdmKVL_SWARM_SOUND(kvlOBJECT *owner, qdmSWARM_SOUND_RT *runtime);
  // Raises the event of that hash on the owning object.
  void RaiseEvent(uint32_t eventHash) override;

  kvlOBJECT *owner;
  dsWEAK_PTR<qdmSWARM_SOUND_RT> runtime;
};

/*
  qdmKVL_SWARM_SOUND_MANAGER: the native part of a manager object: the
  manager, the script objects behind its sound source and speed curve
  (counted), and its frame task. The manager reads the source and the curve
  through their natives, looked up again before each use, so a source or
  curve that scripts dispose is simply absent.
*/
class qdmKVL_SWARM_SOUND_MANAGER : public kvlNATIVE_HOST {
public:
  qdmKVL_SWARM_SOUND_MANAGER();
  ~qdmKVL_SWARM_SOUND_MANAGER() override;

  // Points the manager at the natives of the current source and curve.
  void Refresh();
  // One frame of the manager.
  void Update(float dt);

  qdmSWARM_SOUND_MANAGER manager;
  kvlOBJ_REF soundSource;
  kvlOBJ_REF speedCurve;
  qdmSWARM_SOUND_TASK *task;
};

// Where the update gets what lies outside the manager: the listener's
// position and the queue start and stop calls go to. Unset, the listener
// stands at the origin and the calls go to the swarm sounds' own queue.
struct qdmSWARM_SOUND_ENVIRONMENT {
  bool (*listenerPosition)(m3dV &out) = nullptr;
  dsDEFERRED_CALL_QUEUE *queue = nullptr;
};
void qdmSwarmSoundSetEnvironment(const qdmSWARM_SOUND_ENVIRONMENT &environment);

// The own queue: the update runs inside the frame's task graph, where script
// handlers must not run (one may dispose a manager whose task is queued), so
// its calls wait for the frame's process pass, which runs them. Made and
// hooked into the frame by qdmSwarmSoundInit, undone by qdmSwarmSoundDone.
void qdmKvlSwarmSoundStartEvents();
void qdmKvlSwarmSoundStopEvents();
// Runs the calls waiting in the own queue (the frame's process pass).
void qdmKvlSwarmSoundRunEvents();

// The engine actor behind an actor's script object; null for a null,
// disposed or foreign object. Installed by the actor layer; without it an
// actor's native part answers when it is a qdmSWARM_ACTOR itself.
typedef qdmSWARM_ACTOR *(*qdmSWARM_ACTOR_RESOLVER)(kvlOBJECT *object);
void qdmSwarmSoundSetActorResolver(qdmSWARM_ACTOR_RESOLVER resolver);

// Binders run when the classes load (registered by qdmSwarmSoundInit).
void qdmKvlSwarmSoundBind(kvlCLASS &cls);
void qdmKvlSwarmSoundManagerBind(kvlCLASS &cls);
// The loaded classes, empty while they are not loaded.
dsWEAK_PTR<kvlCLASS> &qdmKvlSwarmSoundClass();
dsWEAK_PTR<kvlCLASS> &qdmKvlSwarmSoundManagerClass();

// A new sound-instance object holding the prop runtime object, which then
// raises its events on it; null when the class is not loaded.
kvlOBJ_REF qdmKvlMakeSwarmSoundObject(qdmSWARM_SOUND_RT *runtime);
