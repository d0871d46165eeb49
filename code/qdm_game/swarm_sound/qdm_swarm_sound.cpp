// The swarm sound manager's update: prune, assign, split, merge, voice, move.
#include "qdm_game/swarm_sound/qdm_swarm_sound.h"

#include <cfloat>
#include <cmath>

#include "common/ds/ds_deferred_call.h"
#include "common/ds/ds_sort.h"

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr float kDefaultSpeed = 6.0f;

float Dist2(const m3dV &a, const m3dV &b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool Alive(const dsWEAK_PTR<qdmSWARM_ACTOR> &p) { return p.Get() && !p.Get()->disposed; }

// Distances are tested as "closer than", never as "not farther than", so an
// emitter whose position is not a number joins nobody and stays alone.

}  // namespace

qdmSWARM_SOUND_MANAGER::~qdmSWARM_SOUND_MANAGER() = default;

// ---------------------------------------------------------------------------
// Script members
// ---------------------------------------------------------------------------

bool qdmSWARM_SOUND_MANAGER::IsPendingRemoval(const qdmSWARM_ACTOR *actor) const {
  for (const dsWEAK_PTR<qdmSWARM_ACTOR> &r : removals)
    if (r.Get() == actor) return true;
  return false;
}

void qdmSWARM_SOUND_MANAGER::AddEmitter(qdmSWARM_ACTOR *actor) {
  if (!actor || actor->disposed) return;
  for (int32_t i = 0; i < removals.Length(); ++i)
    if (removals[i].Get() == actor) {
      removals.RemoveAt(i);
      return;
    }
  EMITTER &e = newEmitters.Add(EMITTER());
  e.actor.Set(actor);
}

void qdmSWARM_SOUND_MANAGER::RemoveEmitter(qdmSWARM_ACTOR *actor) {
  if (!actor || actor->disposed) return;
  removals.Add(dsWEAK_PTR<qdmSWARM_ACTOR>(actor));
}

void qdmSWARM_SOUND_MANAGER::Clear() {
  clusters.Clear();
  newEmitters.Clear();
  for (const dsWEAK_PTR<qdmSWARM_SOUND_RT> &s : sounds)
    if (soundSource && s.Get()) soundSource->ReleaseSoundInstance(s.Get());
  sounds.Clear();
}

// Unlike a square cached once for good, a radius set after the first update
// takes effect at the next one.
void qdmSWARM_SOUND_MANAGER::SetClusterRadius(float radius) {
  clusterRadius = radius;
  clusterRadius2 = radius * radius;
}

void qdmSWARM_SOUND_MANAGER::SetNearRadius(float radius) {
  nearRadius = radius;
  nearRadius2 = radius * radius;
}

// ---------------------------------------------------------------------------
// Clustering
// ---------------------------------------------------------------------------

void qdmSWARM_SOUND_MANAGER::ReleaseSound(int32_t soundIndex) {
  if (soundIndex >= 0 && soundIndex < sounds.Length() && sounds[soundIndex].Get())
    sounds[soundIndex].Get()->flags |= qdmSWARM_SOUND_RELEASE;
}

void qdmSWARM_SOUND_MANAGER::RemoveCluster(int32_t index) {
  ReleaseSound(clusters[index].soundIndex);
  clusters.RemoveAt(index);
}

void qdmSWARM_SOUND_MANAGER::Prune() {
  for (int32_t c = clusters.Length() - 1; c >= 0; --c) {
    auto &members = clusters[c].members;
    for (int32_t m = members.Length() - 1; m >= 0; --m)
      if (!Alive(members[m]) || IsPendingRemoval(members[m].Get())) members.RemoveAtFast(m);
    if (members.IsEmpty()) RemoveCluster(c);
  }
  // New emitters whose actor died before their first update go too: they
  // have no position to cluster by.
  for (int32_t i = newEmitters.Length() - 1; i >= 0; --i)
    if (!Alive(newEmitters[i].actor) || IsPendingRemoval(newEmitters[i].actor.Get())) newEmitters.RemoveAtFast(i);
  removals.Clear();
}

namespace {

struct CELL_ITEM {
  uint64_t key;
  int32_t index;
};

// Cells wrap at 2^21 per axis; two cells that share a key only add
// candidates, which the distance test then turns away.
uint64_t CellKey(int32_t x, int32_t y, int32_t z) {
  return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) |
         uint64_t(uint32_t(z) & 0x1FFFFF);
}

int32_t CellOf(float v, float inv) {
  float c = std::floor(v * inv);
  if (!(c > -1e9f)) return -1000000000;  // NaN and far-away values share a cell
  if (c > 1e9f) return 1000000000;
  return int32_t(c);
}

}  // namespace

// Greedy clustering: each emitter not yet taken starts a cluster and takes
// every later free emitter closer to it than the cluster radius. Past a few
// dozen emitters the candidates come from a grid of cells one radius wide
// (the 27 cells around the leader) instead of every emitter; the clusters
// are the same, with their members in the same order.
void qdmSWARM_SOUND_MANAGER::Assign() {
  const int32_t n = newEmitters.Length();
  // Positions read once: the trackers do not move during the update.
  dsARRAY<m3dV> positions;
  positions.Resize(n);
  for (int32_t i = 0; i < n; ++i) positions[i] = newEmitters[i].actor.Get()->GetRootPosition();

  const bool useGrid = n > gridThreshold && clusterRadius2 >= kEpsilon;
  dsARRAY<CELL_ITEM> items;
  dsARRAY<int32_t> cells;
  const float inv = useGrid ? 1.0f / std::sqrt(clusterRadius2) : 0.0f;
  if (useGrid) {
    items.Resize(n);
    cells.Resize(3 * n);
    for (int32_t i = 0; i < n; ++i) {
      cells[3 * i] = CellOf(positions[i].x, inv);
      cells[3 * i + 1] = CellOf(positions[i].y, inv);
      cells[3 * i + 2] = CellOf(positions[i].z, inv);
      items[i] = CELL_ITEM{CellKey(cells[3 * i], cells[3 * i + 1], cells[3 * i + 2]), i};
    }
    dsSort(items.begin(), items.end(), [](const CELL_ITEM &a, const CELL_ITEM &b) {
      return a.key < b.key || (a.key == b.key && a.index < b.index);
    });
  }

  dsARRAY<int32_t> taken;
  for (int32_t i = 0; i < n; ++i) {
    if (newEmitters[i].assigned) continue;
    newEmitters[i].assigned = true;
    CLUSTER &cluster = clusters.Add(CLUSTER());
    cluster.members.Add(newEmitters[i].actor);
    if (!useGrid) {
      for (int32_t j = i + 1; j < n; ++j) {
        if (newEmitters[j].assigned || !(Dist2(positions[i], positions[j]) < clusterRadius2)) continue;
        newEmitters[j].assigned = true;
        cluster.members.Add(newEmitters[j].actor);
      }
      continue;
    }
    taken.Clear();
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dz = -1; dz <= 1; ++dz) {
          uint64_t key = CellKey(cells[3 * i] + dx, cells[3 * i + 1] + dy, cells[3 * i + 2] + dz);
          int32_t lo = 0, hi = n;
          while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (items[mid].key < key) lo = mid + 1;
            else hi = mid;
          }
          for (int32_t k = lo; k < n && items[k].key == key; ++k) {
            int32_t j = items[k].index;
            if (newEmitters[j].assigned || !(Dist2(positions[i], positions[j]) < clusterRadius2)) continue;
            newEmitters[j].assigned = true;
            taken.Add(j);
          }
        }
    dsSort(taken.begin(), taken.end());
    for (int32_t j : taken) cluster.members.Add(newEmitters[j].actor);
  }
  newEmitters.Clear();
}

void qdmSWARM_SOUND_MANAGER::ComputeCentres() {
  for (CLUSTER &c : clusters) {
    if (c.members.IsEmpty()) continue;
    m3dV sum{0, 0, 0};
    for (const auto &m : c.members) {
      m3dV p = m.Get()->GetRootPosition();
      sum.x += p.x;
      sum.y += p.y;
      sum.z += p.z;
    }
    float inv = 1.0f / static_cast<float>(c.members.Length());
    c.centre = m3dV{sum.x * inv, sum.y * inv, sum.z * inv};
  }
}

bool qdmSWARM_SOUND_MANAGER::Split() {
  dsARRAY<CLUSTER> split;
  for (int32_t c = clusters.Length() - 1; c >= 0; --c) {
    auto &members = clusters[c].members;
    for (int32_t m = members.Length() - 1; m >= 0; --m) {
      if (Dist2(members[m].Get()->GetRootPosition(), clusters[c].centre) <= clusterRadius2) continue;
      CLUSTER &alone = split.Add(CLUSTER());
      alone.members.Add(members[m]);
      members.RemoveAtFast(m);
    }
    if (members.IsEmpty()) RemoveCluster(c);
  }
  for (CLUSTER &c : split) clusters.Add(static_cast<CLUSTER &&>(c));
  return !split.IsEmpty();
}

bool qdmSWARM_SOUND_MANAGER::Merge(const m3dV &listener) {
  // A centre that is not a number sorts last: the sort needs a strict order.
  for (CLUSTER &c : clusters) {
    float d2 = Dist2(c.centre, listener);
    c.listenerDist2 = d2 == d2 ? d2 : FLT_MAX;
  }
  dsSort(clusters.begin(), clusters.end(),
         [](const CLUSTER &a, const CLUSTER &b) { return a.listenerDist2 < b.listenerDist2; });
  const int32_t count = clusters.Length();
  const int32_t k = maxSounds < count ? maxSounds : count - 1;
  bool moved = false;
  for (int32_t i = 0; i < k && i < clusters.Length(); ++i) {
    if (clusters[i].members.Length() >= maxMembersForMerging) continue;
    for (int32_t j = i + 1; j < clusters.Length();) {
      CLUSTER &early = clusters[i];
      CLUSTER &late = clusters[j];
      if (early.soundIndex >= 0 && late.soundIndex >= 0) {
        ++j;
        continue;
      }
      for (int32_t m = late.members.Length() - 1; m >= 0; --m) {
        if (!(Dist2(late.members[m].Get()->GetRootPosition(), early.centre) < clusterRadius2)) continue;
        early.members.Add(late.members[m]);
        late.members.RemoveAtFast(m);
        moved = true;
      }
      if (late.members.IsEmpty()) RemoveCluster(j);
      else ++j;
    }
  }
  return moved;
}

// ---------------------------------------------------------------------------
// Sounds
// ---------------------------------------------------------------------------

void qdmSWARM_SOUND_MANAGER::PostEvent(qdmSWARM_SOUND_RT *sound, uint32_t eventHash, dsDEFERRED_CALL_QUEUE *queue) {
  qdmSWARM_SOUND_SCRIPT *script = sound->script.Get();
  if (!script) return;
  if (!queue) {
    script->RaiseEvent(eventHash);
    return;
  }
  // The call holds a share of the script object's weak proxy, so an object
  // that dies before the queue runs is skipped, not called.
  dsWEAK_REF *ref = dsWeakRefAcquire(dsWeakSlot(script), script);
  dsWeakRefAddShare(ref);
  dsDEFERRED_CALL_WRITER w;
  queue->BeginCall(w, [](dsDEFERRED_CALL_READER &r, int32_t) {
    dsWEAK_REF *proxy = nullptr;
    uint32_t hash = 0;
    if (!r.ReadValue(proxy) || !r.ReadValue(hash) || !proxy) return;
    if (proxy->object) static_cast<qdmSWARM_SOUND_SCRIPT *>(proxy->object)->RaiseEvent(hash);
    dsWeakRefReleaseShare(proxy);
  });
  w.WriteValue(ref);
  w.WriteValue(eventHash);
}

// Sound actors belong to the level as well as to the manager: one destroyed
// elsewhere is dropped here, before any index into the list is used, and its
// cluster looks for a sound again.
void qdmSWARM_SOUND_MANAGER::PruneSounds() {
  for (int32_t s = sounds.Length() - 1; s >= 0; --s) {
    if (sounds[s].Get()) continue;
    sounds.RemoveAt(s);
    for (CLUSTER &c : clusters) {
      if (c.soundIndex == s) c.soundIndex = -1;
      else if (c.soundIndex > s) --c.soundIndex;
    }
  }
}

void qdmSWARM_SOUND_MANAGER::VoiceClusters(dsDEFERRED_CALL_QUEUE *queue) {
  const int32_t voiced = clusters.Length() < maxSounds ? clusters.Length() : maxSounds;
  while (sounds.Length() < voiced && soundSource) {
    qdmSWARM_SOUND_RT *made = soundSource->MakeSoundInstance();
    if (!made) break;
    sounds.Add(dsWEAK_PTR<qdmSWARM_SOUND_RT>(made));
  }
  for (int32_t c = voiced > 0 ? voiced : 0; c < clusters.Length(); ++c) {
    ReleaseSound(clusters[c].soundIndex);
    clusters[c].soundIndex = -1;
  }
  for (int32_t c = 0; c < voiced; ++c) {
    CLUSTER &cluster = clusters[c];
    if (cluster.soundIndex < 0) {
      for (int32_t s = 0; s < sounds.Length(); ++s) {
        qdmSWARM_SOUND_RT *sound = sounds[s].Get();
        if (sound->flags & qdmSWARM_SOUND_RELEASE) {
          sound->flags &= ~qdmSWARM_SOUND_RELEASE;  // still playing: only a new target
          cluster.soundIndex = s;
          break;
        }
        if (!(sound->flags & qdmSWARM_SOUND_IN_USE)) {
          sound->flags |= qdmSWARM_SOUND_IN_USE;
          cluster.soundIndex = s;
          PostEvent(sound, qdmSWARM_SOUND_EVENT_START, queue);
          break;
        }
      }
    }
    if (cluster.soundIndex >= 0) sounds[cluster.soundIndex].Get()->target = cluster.centre;
  }
  for (const dsWEAK_PTR<qdmSWARM_SOUND_RT> &entry : sounds) {
    qdmSWARM_SOUND_RT *sound = entry.Get();
    if (!(sound->flags & qdmSWARM_SOUND_RELEASE)) continue;
    // The positioned flag goes with the others, so that a sound started
    // again later is placed at its new target instead of gliding there
    // from where it stopped.
    sound->flags &= ~(qdmSWARM_SOUND_RELEASE | qdmSWARM_SOUND_IN_USE | qdmSWARM_SOUND_POSITIONED);
    PostEvent(sound, qdmSWARM_SOUND_EVENT_STOP, queue);
  }
}

void qdmSWARM_SOUND_MANAGER::Move(float dt) {
  for (const dsWEAK_PTR<qdmSWARM_SOUND_RT> &entry : sounds) {
    qdmSWARM_SOUND_RT *sound = entry.Get();
    if (!(sound->flags & qdmSWARM_SOUND_IN_USE)) continue;
    if (!(sound->flags & qdmSWARM_SOUND_POSITIONED)) {
      sound->position = sound->target;
    } else {
      float d2 = Dist2(sound->position, sound->target);
      if (d2 > kEpsilon) {
        float distance = std::sqrt(d2);
        float speed;
        if (d2 < nearRadius2 && nearSpeed > kEpsilon) speed = nearSpeed;
        else if (speedCurve) speed = speedCurve->Evaluate(distance);
        else speed = kDefaultSpeed;
        float step = speed * dt / distance;
        sound->position.x += (sound->target.x - sound->position.x) * step;
        sound->position.y += (sound->target.y - sound->position.y) * step;
        sound->position.z += (sound->target.z - sound->position.z) * step;
      }
    }
    sound->flags |= qdmSWARM_SOUND_POSITIONED;
  }
}

void qdmSWARM_SOUND_MANAGER::Update(float dt, const m3dV &listener, dsDEFERRED_CALL_QUEUE *queue) {
  PruneSounds();
  Prune();
  if (!newEmitters.IsEmpty() || !clusters.IsEmpty()) {
    if (clusterRadius2 < kEpsilon) clusterRadius2 = clusterRadius * clusterRadius;
    if (nearRadius2 < kEpsilon) nearRadius2 = nearRadius * nearRadius;
    Assign();
    ComputeCentres();
    if (Split()) ComputeCentres();
    if (Merge(listener)) ComputeCentres();
  }
  VoiceClusters(queue);
  Move(dt);
}
