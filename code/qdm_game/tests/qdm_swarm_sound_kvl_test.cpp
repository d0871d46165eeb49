// The swarm sound's script classes, declared by script source and bound by
// the start-up step: native calls of the manager's members and properties,
// start and stop events raised on the sound objects in order, binding
// mismatches and argument errors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/ds/ds_deferred_call.h"
#include "gs/app/gs_frame_tasks.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_runtime.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound_init.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound_kvl.h"
#include "testing/log_capture.h"

namespace {

// What scripts declare; the test's own classes stand in for actors, the
// sound source and a listener of the sound events.
const char *const kDeclarations =
    "class Iactor\nend\n"
    "class PropSwarmSound\n  event OnSoundStart()\n  event OnSoundStop()\nend\n"
    "class SwarmSound\n"
    "  native func Add(actor : Iactor)\n  native func Remove(actor : Iactor)\n  native func Clear()\n"
    "  native var SoundSource : object\n  native var SpeedCurve : object\n"
    "  native var NearSpeed : float\n  native var NearRadius : float\n  native var MaxSounds : int\n"
    "  native var ClusterRadius : float\n  native var MaxMembersForMerging : int\nend\n"
    "class Source\nend\n"
    "class Listener\n  native func HeardStart(n : int)\n  native func HeardStop(n : int)\nend\n";

bool Compile(const char *module, const char *text, std::string *why = nullptr) {
  kvlTEST_LOADER loader(kvlGetSystem());
  const bool ok = loader.Compile(module, text);
  if (!ok && why && !loader.handler.messages.empty()) *why = loader.handler.messages.back();
  return ok;
}

kvlCLASS *ClassNamed(const char *name) { return *kvlGetSystem()->FindClassByName(name); }

// ---- Natives of the test's own classes ----

class ACTOR_HOST : public kvlNATIVE_HOST, public qdmSWARM_ACTOR {
public:
  m3dV GetRootPosition() const override { return position; }
  m3dV position{0, 0, 0};
};

std::vector<std::string> g_heard;
int32_t g_heardStart = -1, g_heardStop = -1;

bool HeardStart(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  g_heard.push_back("start " + std::to_string(argc == 1 ? args[0].GetInt() : -1));
  return false;
}
bool HeardStop(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  g_heard.push_back("stop " + std::to_string(argc == 1 ? args[0].GetInt() : -1));
  return false;
}

// this.event += delegate(listener.member, n)
void Subscribe(kvlOBJECT *owner, int32_t eventIndex, kvlOBJECT *listener, int32_t memberIndex, int32_t n) {
  kvlSYSTEM *sys = kvlGetSystem();
  kvlCONTEXT *ctx = sys->GetMainContext();
  kvlOBJ_REF d;
  ASSERT_FALSE(sys->MakeObj(ctx, sys->GetBuiltinClass(kvlSYSTEM::BUILTIN_DELEGATE), d));
  kvlDELEGATE *record = kvlDelegateFromObject(d.Get());
  ASSERT_NE(record, nullptr);
  record->target = kvlObjRefMake(listener);
  record->memberIndex = memberIndex;
  record->paramCount = 1;
  record->argumentMap = 0;  // parameter 0 takes captured value 0 (no call arguments)
  kvlVAL captured;
  captured.SetInt(n);
  record->captured.Add(captured);
  kvlVAL *old = ctx->GetTop();
  ASSERT_TRUE(ctx->Reserve(2));
  ctx->GetTop()[0].SetObjRef(d);
  ctx->GetTop()[1].SetObj(owner);
  ASSERT_FALSE(kvlEventSubscribe(ctx, eventIndex));
  ctx->ReleaseTo(old);
}

// Makes sound actors: each a prop runtime object and its script object,
// whose start and stop events a listener hears with the instance's number.
class SOURCE_HOST : public kvlNATIVE_HOST, public qdmSWARM_SOUND_SOURCE {
public:
  qdmSWARM_SOUND_RT *MakeSoundInstance() override {
    runtimes.push_back(std::make_unique<qdmSWARM_SOUND_RT>());
    kvlOBJ_REF object = qdmKvlMakeSwarmSoundObject(runtimes.back().get());
    if (object.IsNull()) return nullptr;
    kvlCLASS *cls = object->GetClass();
    Subscribe(object.Get(), cls->FindEvent(qdmSWARM_SOUND_EVENT_START), listener.Get(), g_heardStart,
              int32_t(objects.size()));
    Subscribe(object.Get(), cls->FindEvent(qdmSWARM_SOUND_EVENT_STOP), listener.Get(), g_heardStop,
              int32_t(objects.size()));
    objects.push_back(object);
    return runtimes.back().get();
  }
  void ReleaseSoundInstance(qdmSWARM_SOUND_RT *) override { ++released; }

  kvlOBJ_REF listener;
  std::vector<std::unique_ptr<qdmSWARM_SOUND_RT>> runtimes;
  std::vector<kvlOBJ_REF> objects;
  int released = 0;
};

template <class HOST>
void BindHost(kvlCLASS &cls) {
  cls.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        new (object->GetHostBlock()) HOST();
        object->ChangeFlags(kvlOBJ_HAS_HOST, true);
        return false;
      },
      [] { return uint32_t(sizeof(HOST)); }, [] { return uint32_t(8); });
}

void BindListener(kvlCLASS &cls) {
  cls.BindFunction(kvlNameHash("HeardStart"), HeardStart, nullptr, &g_heardStart);
  cls.BindFunction(kvlNameHash("HeardStop"), HeardStop, nullptr, &g_heardStop);
}

class SwarmSoundScript : public StartedLogFixture {
protected:
  SwarmSoundScript() : queue(1) {}
  void SetUp() override {
    StartedLogFixture::SetUp();
    ASSERT_TRUE(kvlSystemInit());
    sys = kvlGetSystem();
    g_heard.clear();
    sys->AddClassLoadedCallback(kvlNameHash("Iactor"), BindHost<ACTOR_HOST>);
    sys->AddClassLoadedCallback(kvlNameHash("Source"), BindHost<SOURCE_HOST>);
    sys->AddClassLoadedCallback(kvlNameHash("Listener"), BindListener);
    ASSERT_TRUE(qdmSwarmSoundInit());
    qdmSWARM_SOUND_ENVIRONMENT env;
    env.queue = &queue;
    env.listenerPosition = [](m3dV &out) {
      out = m3dV{0, 0, 0};
      return true;
    };
    qdmSwarmSoundSetEnvironment(env);
  }
  void TearDown() override {
    qdmSwarmSoundSetEnvironment(qdmSWARM_SOUND_ENVIRONMENT());
    actors.clear();
    source.Reset();
    manager.Reset();
    qdmSwarmSoundDone();
    kvlSystemDone();
    StartedLogFixture::TearDown();
  }
  void Declare() {
    std::string why;
    ASSERT_TRUE(Compile("swarm", kDeclarations, &why)) << why;
    managerClass = ClassNamed("SwarmSound");
    ASSERT_NE(managerClass, nullptr);
    ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), managerClass, manager));
    ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), ClassNamed("Source"), source));
    SOURCE_HOST *host = kvlGetNative<SOURCE_HOST>(source);
    ASSERT_NE(host, nullptr);
    ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), ClassNamed("Listener"), host->listener));
  }
  kvlOBJ_REF Actor(float x) {
    kvlOBJ_REF a;
    EXPECT_FALSE(sys->MakeObj(sys->GetMainContext(), ClassNamed("Iactor"), a));
    kvlGetNative<ACTOR_HOST>(a)->position = m3dV{x, 0, 0};
    actors.push_back(a);
    return a;
  }
  bool Call(uint32_t hash, const kvlOBJ_REF &arg) {
    kvlVAL v;
    v.SetObjRef(arg);
    return manager->CallFunctionByHash(hash, 1, &v);
  }
  bool Set(uint32_t hash, const kvlVAL &value) { return manager->SetVarByHash(hash, value); }
  bool SetInt(uint32_t hash, int32_t n) {
    kvlVAL v;
    v.SetInt(n);
    return Set(hash, v);
  }
  bool SetFloat(uint32_t hash, float f) {
    kvlVAL v;
    v.SetFloat(f);
    return Set(hash, v);
  }
  void Frame(float dt = 0.1f) {
    kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->Update(dt);
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  std::vector<std::string> TakeHeard() {
    std::vector<std::string> out;
    out.swap(g_heard);
    return out;
  }
  std::string Pending() const { return kvlGetNativeError().message.CStr(); }

  kvlSYSTEM *sys = nullptr;
  kvlCLASS *managerClass = nullptr;
  kvlOBJ_REF manager, source;
  std::vector<kvlOBJ_REF> actors;
  dsDEFERRED_CALL_QUEUE queue;
};

}  // namespace

TEST_F(SwarmSoundScript, MembersBindAndPropertiesRoundTrip) {
  Declare();
  for (const char *name : {"Add", "Remove", "Clear"}) {
    const int32_t index = managerClass->FindMemberByName(name);
    ASSERT_TRUE(managerClass->IsNativeFunction(index)) << name;
    EXPECT_NE(static_cast<const kvlNATIVE_FUNCTION *>(managerClass->GetMember(index)->GetFunction())->thunk,
              nullptr)
        << name;
  }
  for (const CapturedRecord &r : Logged()) EXPECT_EQ(r.text.find("unbound"), std::string::npos) << r.text;

  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_SOUNDS_HASH, 3)) << Pending();
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_MERGE_HASH, 7));
  ASSERT_FALSE(SetFloat(qdmSWARM_SOUND_NEAR_SPEED_HASH, 1.5f));
  ASSERT_FALSE(SetFloat(qdmSWARM_SOUND_NEAR_RADIUS_HASH, 2.0f));
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_CLUSTER_RADIUS_HASH, 4));  // an int is a number too
  kvlVAL v;
  v.SetObjRef(source);
  ASSERT_FALSE(Set(qdmSWARM_SOUND_SOURCE_HASH, v)) << Pending();
  const uint32_t counted = source->GetRefCount();

  const qdmSWARM_SOUND_MANAGER &m = kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->manager;
  EXPECT_EQ(m.maxSounds, 3);
  EXPECT_EQ(m.maxMembersForMerging, 7);
  EXPECT_EQ(m.nearSpeed, 1.5f);
  EXPECT_EQ(m.GetNearRadius(), 2.0f);
  EXPECT_EQ(m.GetClusterRadius(), 4.0f);
  EXPECT_EQ(m.soundSource, kvlGetNative<SOURCE_HOST>(source));

  struct {
    uint32_t hash;
    int32_t tag;
    float value;
  } const reads[] = {{qdmSWARM_SOUND_MAX_SOUNDS_HASH, kvlVAL_INT, 3},
                     {qdmSWARM_SOUND_MAX_MERGE_HASH, kvlVAL_INT, 7},
                     {qdmSWARM_SOUND_NEAR_SPEED_HASH, kvlVAL_FLOAT, 1.5f},
                     {qdmSWARM_SOUND_NEAR_RADIUS_HASH, kvlVAL_FLOAT, 2.0f},
                     {qdmSWARM_SOUND_CLUSTER_RADIUS_HASH, kvlVAL_FLOAT, 4.0f}};
  for (const auto &r : reads) {
    kvlVAL out;
    ASSERT_FALSE(manager->GetVarByHash(r.hash, out));
    ASSERT_EQ(out.GetTag(), r.tag);
    EXPECT_EQ(r.tag == kvlVAL_INT ? float(out.GetInt()) : out.GetFloat(), r.value);
  }
  {
    kvlVAL out;
    ASSERT_FALSE(manager->GetVarByHash(qdmSWARM_SOUND_SOURCE_HASH, out));
    EXPECT_EQ(out.GetObject(), source.Get());
    EXPECT_EQ(source->GetRefCount(), counted + 1);  // the value holds its own count
  }
  EXPECT_EQ(source->GetRefCount(), counted);
  // Replacing the source releases the old one; null is allowed.
  kvlVAL null;
  null.SetNullObj();
  ASSERT_FALSE(Set(qdmSWARM_SOUND_SOURCE_HASH, null));
  EXPECT_EQ(source->GetRefCount(), counted - 1);
  EXPECT_EQ(m.soundSource, nullptr);
}

TEST_F(SwarmSoundScript, OutOfRangeAndForeignValuesRaiseErrorsAndChangeNothing) {
  Declare();
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_SOUNDS_HASH, 2));
  ASSERT_FALSE(SetFloat(qdmSWARM_SOUND_CLUSTER_RADIUS_HASH, 5.0f));
  kvlVAL listener;
  listener.SetObjRef(kvlGetNative<SOURCE_HOST>(source)->listener);
  struct {
    uint32_t hash;
    kvlVAL value;
    const char *error;
  } cases[4];
  cases[0].hash = qdmSWARM_SOUND_MAX_SOUNDS_HASH;
  cases[0].value.SetInt(-1);
  cases[0].error = "SwarmSound.MaxSounds: -1 is out of range (0 or more)";
  cases[1].hash = qdmSWARM_SOUND_CLUSTER_RADIUS_HASH;
  cases[1].value.SetFloat(std::nanf(""));
  cases[1].error = "SwarmSound.ClusterRadius: nan is out of range (0 or more)";
  cases[2].hash = qdmSWARM_SOUND_MAX_MERGE_HASH;
  cases[2].value.SetInt(-5);
  cases[2].error = "SwarmSound.MaxMembersForMerging: -5 is out of range (0 or more)";
  cases[3].hash = qdmSWARM_SOUND_SOURCE_HASH;
  cases[3].value.Assign(listener);
  cases[3].error = "SwarmSound.SoundSource: an object of class 'Listener' can't serve here";
  for (const auto &c : cases) {
    EXPECT_TRUE(Set(c.hash, c.value)) << c.error;
    EXPECT_NE(Pending().find(c.error), std::string::npos) << Pending();
    kvlClearNativeError();
  }
  const qdmSWARM_SOUND_MANAGER &m = kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->manager;
  EXPECT_EQ(m.maxSounds, 2);
  EXPECT_EQ(m.GetClusterRadius(), 5.0f);
  EXPECT_EQ(m.soundSource, nullptr);

  // Add: a null actor is ignored; something that is not an actor is an
  // error; the argument count is checked.
  EXPECT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, kvlOBJ_REF())) << Pending();
  EXPECT_TRUE(Call(qdmSWARM_SOUND_ADD_HASH, kvlGetNative<SOURCE_HOST>(source)->listener));
  EXPECT_NE(Pending().find("SwarmSound.Add: an object of class 'Listener' is not an actor"), std::string::npos)
      << Pending();
  EXPECT_TRUE(manager->CallFunctionByHash(qdmSWARM_SOUND_ADD_HASH, 0, nullptr));
  EXPECT_NE(Pending().find("Arguments provided 0, expected 1"), std::string::npos) << Pending();
  EXPECT_EQ(m.GetNewEmitterCount(), 0);

  // A disposed manager has no host: the common null-host error.
  kvlOBJ_REF actor = Actor(1);
  ASSERT_TRUE(sys->DisposeObjRef(manager));
  EXPECT_TRUE(Call(qdmSWARM_SOUND_ADD_HASH, actor));
  EXPECT_NE(Pending().find("Object of class 'SwarmSound' has null or disposed host"), std::string::npos)
      << Pending();
}

TEST_F(SwarmSoundScript, StartAndStopEventsReachTheSoundObjectsInOrder) {
  Declare();
  kvlVAL v;
  v.SetObjRef(source);
  ASSERT_FALSE(Set(qdmSWARM_SOUND_SOURCE_HASH, v));
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_SOUNDS_HASH, 1));
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_MERGE_HASH, 10));
  ASSERT_FALSE(SetFloat(qdmSWARM_SOUND_CLUSTER_RADIUS_HASH, 5.0f));
  kvlOBJ_REF near = Actor(2);
  kvlOBJ_REF far = Actor(40);
  ASSERT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, far)) << Pending();
  ASSERT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, near));
  Frame();
  // Two clusters, one sound: the cluster nearer the listener is voiced.
  SOURCE_HOST *host = kvlGetNative<SOURCE_HOST>(source);
  ASSERT_EQ(host->runtimes.size(), 1u);
  EXPECT_EQ(host->runtimes[0]->position.x, 2.0f);
  EXPECT_EQ(kvlGetNative<qdmKVL_SWARM_SOUND>(host->objects[0])->runtime.Get(), host->runtimes[0].get());
  EXPECT_EQ(TakeHeard(), std::vector<std::string>({"start 0"}));

  // With two sounds the far cluster gets the second; removing the near
  // actor stops the first.
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_SOUNDS_HASH, 2));
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>({"start 1"}));
  ASSERT_FALSE(Call(qdmSWARM_SOUND_REMOVE_HASH, near));
  Frame();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>({"stop 0"}));

  // A sound object disposed before the queue runs hears nothing, and the
  // queue's call does not touch it.
  ASSERT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, near));
  kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->Update(0.1f);
  ASSERT_TRUE(sys->DisposeObjRef(host->objects[0]));
  {
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  EXPECT_TRUE(TakeHeard().empty());

  // The manager runs as a frame task on the main thread while its object
  // lives, and leaves the frame with it.
  auto taskCount = [] {
    int n = 0;
    for (gsFRAME_TASK *t : gsPerFrameTasks()) n += std::string(t->Name()) == "SwarmSound";
    return n;
  };
  EXPECT_EQ(taskCount(), 1);
  ASSERT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, Actor(80)));
  ASSERT_EQ(kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->manager.GetNewEmitterCount(), 1);
  for (gsFRAME_TASK *t : gsPerFrameTasks())
    if (std::string(t->Name()) == "SwarmSound") {
      EXPECT_EQ(t->threadKind, GS_TASK_MAIN_THREAD);
      t->Run();
    }
  EXPECT_EQ(kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->manager.GetNewEmitterCount(), 0);

  // Clear hands every sound actor back to the source.
  ASSERT_FALSE(manager->CallFunctionByHash(qdmSWARM_SOUND_CLEAR_HASH, 0, nullptr)) << Pending();
  EXPECT_EQ(host->released, 2);
  EXPECT_TRUE(kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->manager.GetSoundInstances().IsEmpty());
  ASSERT_TRUE(sys->DisposeObjRef(manager));
  EXPECT_EQ(taskCount(), 0);
}

TEST_F(SwarmSoundScript, BindingMismatchesAreLoggedWithTheRuntimeTexts) {
  const char *text =
      "class PropSwarmSound\n  event OnSoundStart()\nend\n"
      "class SwarmSound\n  native func Add(actor : int)\n  native func Remove(a : Iactor, b : int)\n"
      "  native func Clear() : int\nend\n"
      "class Iactor\nend\n";
  std::string why;
  ASSERT_TRUE(Compile("bad", text, &why)) << why;
  std::vector<std::string> texts;
  for (const CapturedRecord &r : Logged()) texts.push_back(r.text);
  auto has = [&texts](const std::string &want) {
    for (const std::string &t : texts)
      if (t == want) return true;
    return false;
  };
  const dsSTRING missing = dsSTRING::Format("Can't bind event 'PropSwarmSound.0x%08x': no such event declaration",
                                            qdmSWARM_SOUND_EVENT_STOP);
  EXPECT_TRUE(has(missing.CStr()));
  EXPECT_TRUE(has("Argument 'actor' type mismatch while binding function 'SwarmSound.Add(actor : int) : void'\n"
                  "C++ = kvlOBJ<iaIACTOR>, KVL = int"));
  EXPECT_TRUE(has("Arguments count mismatch while binding function SwarmSound.Remove(a : Iactor, b : int) : void\n"
                  "C++ - 1, KVL - 2"));
  EXPECT_TRUE(has("Return type mismatch while binding function 'SwarmSound.Clear() : int'\nC++ = void, KVL = int"));
}

TEST_F(SwarmSoundScript, WithoutAnEngineQueueEventsWaitForTheFramesProcessPass) {
  qdmSwarmSoundSetEnvironment(qdmSWARM_SOUND_ENVIRONMENT());
  Declare();
  kvlVAL v;
  v.SetObjRef(source);
  ASSERT_FALSE(Set(qdmSWARM_SOUND_SOURCE_HASH, v));
  ASSERT_FALSE(SetInt(qdmSWARM_SOUND_MAX_SOUNDS_HASH, 1));
  ASSERT_FALSE(Call(qdmSWARM_SOUND_ADD_HASH, Actor(3)));
  kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->Update(0.1f);
  EXPECT_TRUE(TakeHeard().empty());  // nothing runs inside the task graph
  gsGetFrameHub().processFrame.Run();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>({"start 0"}));
  // A call still waiting at shutdown is run, not lost.
  ASSERT_FALSE(Call(qdmSWARM_SOUND_REMOVE_HASH, actors[0]));
  kvlGetNative<qdmKVL_SWARM_SOUND_MANAGER>(manager)->Update(0.1f);
  const int32_t hooked = gsGetFrameHub().processFrame.Count();
  qdmKvlSwarmSoundStopEvents();
  EXPECT_EQ(TakeHeard(), std::vector<std::string>({"stop 0"}));
  EXPECT_EQ(gsGetFrameHub().processFrame.Count(), hooked - 1);  // unhooked from the frame
}
