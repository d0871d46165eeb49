// The swarm sound manager: clustering, voicing the nearest clusters, gliding
// sounds, deferred start and stop events, and radius changes after the first
// update.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/ds/ds_deferred_call.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound.h"

namespace {

class ACTOR : public qdmSWARM_ACTOR {
public:
  explicit ACTOR(m3dV p) : position(p) {}
  m3dV GetRootPosition() const override { return position; }
  m3dV position;
};

class SCRIPT : public qdmSWARM_SOUND_SCRIPT {
public:
  SCRIPT(std::vector<std::string> *log, int id) : log(log), id(id) {}
  void RaiseEvent(uint32_t hash) override {
    log->push_back((hash == qdmSWARM_SOUND_EVENT_START ? "start " : "stop ") + std::to_string(id));
  }
  std::vector<std::string> *log;
  int id;
};

class SOURCE : public qdmSWARM_SOUND_SOURCE {
public:
  qdmSWARM_SOUND_RT *MakeSoundInstance() override {
    auto rt = std::make_unique<qdmSWARM_SOUND_RT>();
    scripts.push_back(std::make_unique<SCRIPT>(&events, static_cast<int>(made.size())));
    rt->script.Set(scripts.back().get());
    made.push_back(std::move(rt));
    return made.back().get();
  }
  void ReleaseSoundInstance(qdmSWARM_SOUND_RT *) override { ++released; }
  std::vector<std::unique_ptr<qdmSWARM_SOUND_RT>> made;
  std::vector<std::unique_ptr<SCRIPT>> scripts;
  std::vector<std::string> events;
  int released = 0;
};

class SwarmSound : public ::testing::Test {
protected:
  SwarmSound() : queue(1) {
    manager.soundSource = &source;
    manager.SetClusterRadius(5.0f);
    manager.SetNearRadius(2.0f);
    manager.maxSounds = 4;
    manager.maxMembersForMerging = 100;
  }
  ACTOR *Spawn(float x, float z = 0) {
    actors.push_back(std::make_unique<ACTOR>(m3dV{x, 0, z}));
    manager.AddEmitter(actors.back().get());
    return actors.back().get();
  }
  void Frame(float dt = 0.1f) {
    manager.Update(dt, listener, &queue);
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> out;
    out.swap(source.events);
    return out;
  }

  SOURCE source;
  qdmSWARM_SOUND_MANAGER manager;
  dsDEFERRED_CALL_QUEUE queue;
  m3dV listener{0, 0, 0};
  std::vector<std::unique_ptr<ACTOR>> actors;
};

TEST_F(SwarmSound, FarEmittersFormTwoClustersAndOnlyTheNearerIsVoiced) {
  manager.maxSounds = 1;
  Spawn(100);
  Spawn(101);
  Spawn(-20);
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 2);
  EXPECT_EQ(manager.GetClusters()[0].members.Length(), 1);  // nearest first
  EXPECT_EQ(manager.GetClusters()[0].soundIndex, 0);
  EXPECT_EQ(manager.GetClusters()[1].soundIndex, -1);
  EXPECT_FLOAT_EQ(manager.GetClusters()[1].centre.x, 100.5f);
  ASSERT_EQ(manager.GetSoundInstances().Length(), 1);
  EXPECT_FLOAT_EQ(manager.GetSoundInstances()[0].Get()->position.x, -20.0f);  // placed at its target at once
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"start 0"});
  EXPECT_EQ(manager.GetNewEmitterCount(), 0);
}

TEST_F(SwarmSound, DriftingEmitterSplitsOffAndDeadActorsArePruned) {
  Spawn(0);
  ACTOR *b = Spawn(3);
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 1);
  b->position.x = 30;
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 2);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start 0", "start 1"}));
  // The actor dies: its cluster goes and its sound stops.
  actors[1].reset();
  Frame();
  EXPECT_EQ(manager.GetClusters().Length(), 1);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"stop 1"});
}

TEST_F(SwarmSound, SoundsGlideAtNearSpeedCurveSpeedOrTheDefault) {
  manager.nearSpeed = 1.0f;
  ACTOR *a = Spawn(0);
  Frame();
  qdmSWARM_SOUND_RT *sound = manager.GetSoundInstances()[0].Get();
  EXPECT_FLOAT_EQ(sound->position.x, 0.0f);
  a->position.x = 1.5f;  // within the near radius of the old position
  Frame(0.5f);
  EXPECT_FLOAT_EQ(sound->position.x, 0.5f);
  a->position.x = 20.5f;  // far: no curve, 6 per second
  Frame(1.0f);
  EXPECT_FLOAT_EQ(sound->position.x, 6.5f);

  struct CURVE : qdmSWARM_SPEED_CURVE {
    float Evaluate(float distance) const override { return distance; }  // arrives in one second
  } curve;
  manager.speedCurve = &curve;
  Frame(0.5f);
  EXPECT_FLOAT_EQ(sound->position.x, 13.5f);
}

TEST_F(SwarmSound, RadiusChangesAfterTheFirstUpdateTakeEffect) {
  Spawn(0);
  Frame();
  manager.SetClusterRadius(50.0f);
  Spawn(30);
  Frame();
  EXPECT_EQ(manager.GetClusters().Length(), 1);  // the new radius held them together

  manager.nearSpeed = 1.0f;
  manager.SetNearRadius(100.0f);
  actors[0]->position.x = 60;
  actors[1]->position.x = 60;
  qdmSWARM_SOUND_RT *sound = manager.GetSoundInstances()[0].Get();
  float before = sound->position.x;
  Frame(1.0f);
  EXPECT_FLOAT_EQ(sound->position.x, before + 1.0f);  // near speed: inside the new near radius
}

TEST_F(SwarmSound, RemoveThenAddKeepsTheEmitterAndAddingTwiceRegistersTwice) {
  ACTOR *a = Spawn(0);
  Frame();
  manager.RemoveEmitter(a);
  manager.AddEmitter(a);
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 1);
  EXPECT_EQ(manager.GetClusters()[0].members.Length(), 1);

  manager.RemoveEmitter(a);
  Frame();
  EXPECT_EQ(manager.GetClusters().Length(), 0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start 0", "stop 0"}));

  manager.AddEmitter(a);
  manager.AddEmitter(a);
  manager.AddEmitter(nullptr);
  EXPECT_EQ(manager.GetNewEmitterCount(), 2);
  a->disposed = true;
  manager.RemoveEmitter(a);  // ignored: disposed
  Frame();
  EXPECT_EQ(manager.GetClusters().Length(), 0);
}

TEST_F(SwarmSound, ASoundPickedByAnotherClusterKeepsPlaying) {
  manager.maxSounds = 1;
  ACTOR *near = Spawn(10);
  Spawn(40);
  Frame();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"start 0"});
  manager.RemoveEmitter(near);  // the voiced cluster goes; the other takes its sound
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 1);
  EXPECT_EQ(manager.GetClusters()[0].soundIndex, 0);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FLOAT_EQ(manager.GetSoundInstances()[0].Get()->target.x, 40.0f);
}

TEST_F(SwarmSound, EventsOfADeadScriptObjectAreDropped) {
  Spawn(0);
  manager.Update(0.1f, listener, &queue);
  EXPECT_EQ(queue.GetPendingCount(), 1);
  source.scripts[0].reset();
  dsDEFERRED_CALL_GUARD guard;
  queue.Execute(guard);
  EXPECT_TRUE(source.events.empty());
}

TEST_F(SwarmSound, ClearReleasesEveryInstance) {
  Spawn(0);
  Spawn(50);
  Frame();
  manager.Clear();
  EXPECT_EQ(source.released, 2);
  EXPECT_EQ(manager.GetClusters().Length(), 0);
  EXPECT_EQ(manager.GetSoundInstances().Length(), 0);
}

TEST_F(SwarmSound, MergeJoinsAnUnvoicedNeighbour) {
  manager.maxSounds = 1;
  ACTOR *a = Spawn(0);
  ACTOR *b = Spawn(10);
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 2);
  b->position.x = 4;  // now within the radius of the voiced cluster's centre
  a->position.x = 0;
  Frame();
  ASSERT_EQ(manager.GetClusters().Length(), 1);
  EXPECT_EQ(manager.GetClusters()[0].members.Length(), 2);
  EXPECT_FLOAT_EQ(manager.GetClusters()[0].centre.x, 2.0f);
}

}  // namespace

namespace {

// Member actors of every cluster, in order, after one update of n emitters.
std::vector<std::vector<const qdmSWARM_ACTOR *>> ClusterAfterOneUpdate(const std::vector<std::unique_ptr<ACTOR>> &actors,
                                                                        int32_t gridThreshold) {
  SOURCE source;
  qdmSWARM_SOUND_MANAGER manager;
  manager.soundSource = &source;
  manager.SetClusterRadius(3.0f);
  manager.maxSounds = 0;  // no merging or voicing: the assignment alone, then the split
  manager.gridThreshold = gridThreshold;
  for (const auto &a : actors) manager.AddEmitter(a.get());
  manager.Update(0.0f, m3dV{0, 0, 0}, nullptr);
  std::vector<std::vector<const qdmSWARM_ACTOR *>> out;
  for (const auto &c : manager.GetClusters()) {
    out.emplace_back();
    for (const auto &m : c.members) out.back().push_back(m.Get());
  }
  return out;
}

TEST(SwarmSoundGrid, GridClusteringMatchesThePairwisePass) {
  std::vector<std::unique_ptr<ACTOR>> actors;
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int i = 0; i < 600; ++i) actors.push_back(std::make_unique<ACTOR>(m3dV{next() * 80 - 40, next() * 4, next() * 80}));
  // Points on cell borders and far away stay correct too.
  actors.push_back(std::make_unique<ACTOR>(m3dV{3.0f, 0, 0}));
  actors.push_back(std::make_unique<ACTOR>(m3dV{2.999f, 0, 0}));
  actors.push_back(std::make_unique<ACTOR>(m3dV{1e12f, 0, 0}));
  actors.push_back(std::make_unique<ACTOR>(m3dV{1e12f + 1e6f, 0, 0}));
  auto pairwise = ClusterAfterOneUpdate(actors, 1 << 30);
  auto grid = ClusterAfterOneUpdate(actors, 0);
  EXPECT_GT(pairwise.size(), 10u);
  EXPECT_EQ(grid, pairwise);
}

}  // namespace

namespace {

TEST_F(SwarmSound, EmittersAtPositionsThatAreNotNumbersSortLast) {
  manager.maxSounds = 2;
  for (int i = 0; i < 40; ++i) Spawn(i % 2 ? NAN : float(i * 20));
  Spawn(3);
  Frame();
  const auto &clusters = manager.GetClusters();
  ASSERT_GT(clusters.Length(), 2);
  for (int32_t i = 1; i < clusters.Length(); ++i) EXPECT_LE(clusters[i - 1].listenerDist2, clusters[i].listenerDist2);
  EXPECT_FLOAT_EQ(clusters[0].centre.x, 1.5f);  // the emitters at 0 and 3, no other joined
  EXPECT_EQ(clusters[0].members.Length(), 2);
}

}  // namespace

TEST_F(SwarmSound, ASoundActorDestroyedElsewhereIsDroppedAndReplaced) {
  manager.maxSounds = 2;
  Spawn(-20);
  Spawn(40);
  Frame();
  ASSERT_EQ(manager.GetSoundInstances().Length(), 2);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>({"start 0", "start 1"}));
  // The first sound's actor goes with the level, not through the manager.
  source.made[0].reset();
  Frame();
  ASSERT_EQ(manager.GetSoundInstances().Length(), 2);
  for (const dsWEAK_PTR<qdmSWARM_SOUND_RT> &s : manager.GetSoundInstances()) ASSERT_NE(s.Get(), nullptr);
  // The orphaned cluster gets a new sound; the other keeps its own.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>({"start 2"}));
  EXPECT_FLOAT_EQ(manager.GetSoundInstances()[1].Get()->position.x, -20.0f);
  manager.Clear();
  EXPECT_EQ(source.released, 2);  // only the live ones go back
}
