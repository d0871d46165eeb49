// The swarm sound manager: swarm agents registered as sound emitters are
// grouped into clusters, the clusters nearest the listener each get one of a
// limited number of sound instances, and each sound glides towards its
// cluster's centre as the swarm moves.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"

class dsDEFERRED_CALL_QUEUE;

// Script events of a sound instance, by the hash of their names.
constexpr uint32_t qdmSWARM_SOUND_EVENT_START = kvlNameHash("OnSoundStart");
constexpr uint32_t qdmSWARM_SOUND_EVENT_STOP = kvlNameHash("OnSoundStop");
// Script classes: the sound instance and the manager.
constexpr uint32_t qdmSWARM_SOUND_CLASS_HASH = kvlNameHash("PropSwarmSound");
constexpr uint32_t qdmSWARM_SOUND_MANAGER_CLASS_HASH = kvlNameHash("SwarmSound");

// An emitter: the actor of one swarm agent, observed weakly; the manager reads
// the translation of its root.
class qdmSWARM_ACTOR : public dsWEAK_TARGET {
public:
  virtual m3dV GetRootPosition() const = 0;
  bool disposed = false;
};

// The script object of a sound instance: where its start and stop events go.
class qdmSWARM_SOUND_SCRIPT : public dsWEAK_TARGET {
public:
  virtual void RaiseEvent(uint32_t eventHash) = 0;
};

// Flags of a sound instance.
enum : uint32_t {
  qdmSWARM_SOUND_IN_USE = 0x1,
  qdmSWARM_SOUND_POSITIONED = 0x2,
  qdmSWARM_SOUND_RELEASE = 0x4,
};

// The runtime object of a "prop_swarm_sound" prop on a sound actor. Its
// script object and it may die in either order, so each sees the other
// weakly.
struct qdmSWARM_SOUND_RT : public dsWEAK_TARGET {
  m3dV position{0, 0, 0};
  m3dV target{0, 0, 0};
  uint32_t flags = 0;
  dsWEAK_PTR<qdmSWARM_SOUND_SCRIPT> script;
};

// Makes the sound actors: a new actor's swarm-sound runtime, or null.
class qdmSWARM_SOUND_SOURCE {
public:
  virtual ~qdmSWARM_SOUND_SOURCE() = default;
  virtual qdmSWARM_SOUND_RT *MakeSoundInstance() = 0;
  // Releases the actor of an instance made here.
  virtual void ReleaseSoundInstance(qdmSWARM_SOUND_RT *instance) = 0;
};

// Maps a distance to a speed.
class qdmSWARM_SPEED_CURVE {
public:
  virtual ~qdmSWARM_SPEED_CURVE() = default;
  virtual float Evaluate(float distance) const = 0;
};

/*
  qdmSWARM_SOUND_MANAGER: one per script object of the manager class, updated
  once a frame. Holds emitters weakly; owns its cluster records; the sound
  instances belong to the source's actors and are only reused, never
  destroyed, until Clear.
*/
class qdmSWARM_SOUND_MANAGER {
public:
  struct EMITTER {
    dsWEAK_PTR<qdmSWARM_ACTOR> actor;
    bool assigned = false;
  };
  struct CLUSTER {
    dsARRAY<dsWEAK_PTR<qdmSWARM_ACTOR>> members;
    m3dV centre{0, 0, 0};
    float listenerDist2 = 0;
    int32_t soundIndex = -1;
  };

  qdmSWARM_SOUND_MANAGER() = default;
  ~qdmSWARM_SOUND_MANAGER();
  qdmSWARM_SOUND_MANAGER(const qdmSWARM_SOUND_MANAGER &) = delete;
  qdmSWARM_SOUND_MANAGER &operator=(const qdmSWARM_SOUND_MANAGER &) = delete;

  // Script members
  // A null or disposed actor is ignored; a pending removal of the actor is
  // cancelled instead of adding it again.
  void AddEmitter(qdmSWARM_ACTOR *actor);
  void RemoveEmitter(qdmSWARM_ACTOR *actor);
  // Drops every cluster and new emitter and releases every sound instance.
  void Clear();

  // One frame: prune, cluster, voice and move. listener is the camera's
  // position; start and stop calls go to queue (null: raised at once).
  void Update(float dt, const m3dV &listener, dsDEFERRED_CALL_QUEUE *queue);

  // Properties
  void SetClusterRadius(float radius);
  void SetNearRadius(float radius);
  float GetClusterRadius() const { return clusterRadius; }
  float GetNearRadius() const { return nearRadius; }

  qdmSWARM_SOUND_SOURCE *soundSource = nullptr;
  const qdmSWARM_SPEED_CURVE *speedCurve = nullptr;
  float nearSpeed = 0;
  int32_t maxSounds = 0;
  int32_t maxMembersForMerging = 0;
  // Above this many new emitters in one update, clustering looks for
  // neighbours through a grid of cells; the clusters are the same.
  int32_t gridThreshold = 48;

  // State, for tests and debug views
  const dsARRAY<CLUSTER> &GetClusters() const { return clusters; }
  // The sound instances, each observed weakly: an actor destroyed elsewhere
  // (a level unload) leaves an empty entry until the next update drops it.
  const dsARRAY<dsWEAK_PTR<qdmSWARM_SOUND_RT>> &GetSoundInstances() const { return sounds; }
  int32_t GetNewEmitterCount() const { return newEmitters.Length(); }

private:
  bool IsPendingRemoval(const qdmSWARM_ACTOR *actor) const;
  void Prune();
  void Assign();
  void ComputeCentres();
  bool Split();
  bool Merge(const m3dV &listener);
  void RemoveCluster(int32_t index);
  void ReleaseSound(int32_t soundIndex);
  void PruneSounds();
  void VoiceClusters(dsDEFERRED_CALL_QUEUE *queue);
  void Move(float dt);
  static void PostEvent(qdmSWARM_SOUND_RT *sound, uint32_t eventHash, dsDEFERRED_CALL_QUEUE *queue);

  float clusterRadius = 0;
  float nearRadius = 0;
  dsARRAY<EMITTER> newEmitters;
  dsARRAY<CLUSTER> clusters;
  dsARRAY<dsWEAK_PTR<qdmSWARM_SOUND_RT>> sounds;
  dsARRAY<dsWEAK_PTR<qdmSWARM_ACTOR>> removals;
  float clusterRadius2 = 0;
  float nearRadius2 = 0;
};
