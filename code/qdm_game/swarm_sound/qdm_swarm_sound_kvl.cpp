// The swarm sound's script classes: native parts, binders, thunks and
// accessors, the manager's frame task.
#include "qdm_game/swarm_sound/qdm_swarm_sound_kvl.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_deferred_call.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "kvl/runtime/kvl_runtime.h"

// ---------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------

namespace {

qdmSWARM_SOUND_ENVIRONMENT g_environment;
dsDEFERRED_CALL_QUEUE *g_ownQueue = nullptr;
int32_t g_processFrameId = 0;

qdmSWARM_ACTOR *DefaultActorOf(kvlOBJECT *object) {
  return object ? dynamic_cast<qdmSWARM_ACTOR *>(object->GetHost()) : nullptr;
}

qdmSWARM_ACTOR_RESOLVER g_actorResolver = DefaultActorOf;

// The member indices the binders receive; events stay -1 until bound.
class SOUND_TABLE : public kvlMEMBER_TABLE {
public:
  SOUND_TABLE() {
    AddEvent(qdmSWARM_SOUND_EVENT_START, SlotOffset(start));
    AddEvent(qdmSWARM_SOUND_EVENT_STOP, SlotOffset(stop));
  }
  int32_t start = -1, stop = -1;
};

SOUND_TABLE &SoundTable() {
  static SOUND_TABLE table;
  return table;
}

}  // namespace

void qdmSwarmSoundSetEnvironment(const qdmSWARM_SOUND_ENVIRONMENT &environment) { g_environment = environment; }

void qdmKvlSwarmSoundStartEvents() {
  if (g_ownQueue) return;
  g_ownQueue = new dsDEFERRED_CALL_QUEUE(osGetCurrentThreadId());
  g_processFrameId = gsGetFrameHub().processFrame.Add(qdmKvlSwarmSoundRunEvents);
}

void qdmKvlSwarmSoundStopEvents() {
  if (!g_ownQueue) return;
  gsGetFrameHub().processFrame.Remove(g_processFrameId);
  g_processFrameId = 0;
  // Calls still waiting hold shares of their objects' weak proxies: run them
  // (objects already gone are skipped) rather than drop the shares.
  qdmKvlSwarmSoundRunEvents();
  dsDEFERRED_CALL_QUEUE *queue = g_ownQueue;
  g_ownQueue = nullptr;
  delete queue;
}

void qdmKvlSwarmSoundRunEvents() {
  if (!g_ownQueue) return;
  dsDEFERRED_CALL_GUARD guard;
  g_ownQueue->Execute(guard);
}

void qdmSwarmSoundSetActorResolver(qdmSWARM_ACTOR_RESOLVER resolver) {
  g_actorResolver = resolver ? resolver : DefaultActorOf;
}

dsWEAK_PTR<kvlCLASS> &qdmKvlSwarmSoundClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

dsWEAK_PTR<kvlCLASS> &qdmKvlSwarmSoundManagerClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

// ---------------------------------------------------------------------------
// Sound instance
// ---------------------------------------------------------------------------

qdmKVL_SWARM_SOUND::qdmKVL_SWARM_SOUND(kvlOBJECT *owner, qdmSWARM_SOUND_RT *prop) : owner(owner) {
  if (!prop) return;
  runtime.Set(prop);
  prop->script.Set(this);
}

void qdmKVL_SWARM_SOUND::RaiseEvent(uint32_t eventHash) {
  const SOUND_TABLE &table = SoundTable();
  const int32_t index = eventHash == qdmSWARM_SOUND_EVENT_START  ? table.start
                        : eventHash == qdmSWARM_SOUND_EVENT_STOP ? table.stop
                                                                 : -1;
  if (index < 0) return;
  // The object is held while its handlers run: one of them may drop the
  // last script reference.
  const kvlOBJ_REF hold = kvlObjRefMake(owner);
  if (hold.IsDead()) return;
  if (kvlObjRefCallFunction(hold, index, 0, nullptr)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", kvlGetNativeError().message.CStr());
    kvlClearNativeError();
  }
}

namespace {

bool ConstructSound(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) qdmKVL_SWARM_SOUND(object, nullptr);
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

uint32_t SoundSize() { return sizeof(qdmKVL_SWARM_SOUND); }
uint32_t HostAlign() { return 8; }

// The common hook: creation goes on, the object kept alive while it runs.
bool OnCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  return false;
}

}  // namespace

void qdmKvlSwarmSoundBind(kvlCLASS &cls) {
  qdmKvlSwarmSoundClass().Set(&cls);
  cls.SetNativeHooks(ConstructSound, SoundSize, HostAlign);
  cls.SetCreateHook(OnCreated);
  kvlBindMemberTable(SoundTable(), cls);
  // Start and stop calls are queued: an object scripts drop meanwhile must
  // outlive the queue's pass.
  cls.MarkNativeSubtree();
}

kvlOBJ_REF qdmKvlMakeSwarmSoundObject(qdmSWARM_SOUND_RT *runtime) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = qdmKvlSwarmSoundClass().Get();
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);
  kvlOBJECT_INIT init;
  init.nativeInit = [runtime](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) qdmKVL_SWARM_SOUND(object, runtime);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  };
  system->CreateObject(system->GetCurrentContext(), held, init, out);
  kvlClassPtrRelease(held);
  return out;
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

// Updates its manager once a frame on the main thread, where scripts run:
// start and stop calls raised at once are then safe.
class qdmSWARM_SOUND_TASK : public gsFRAME_TASK {
public:
  explicit qdmSWARM_SOUND_TASK(qdmKVL_SWARM_SOUND_MANAGER *owner) : gsFRAME_TASK("SwarmSound", false, true), owner(owner) {
    SetMainThread();
  }
  void Run() override { owner->Update(gsGetFrameTiming().frameDelta); }
  qdmKVL_SWARM_SOUND_MANAGER *owner;
};

namespace {

template <class T>
T *NativeAs(const kvlOBJ_REF &ref) {
  return dynamic_cast<T *>(kvlObjRefNativePart(ref));
}

}  // namespace

qdmKVL_SWARM_SOUND_MANAGER::qdmKVL_SWARM_SOUND_MANAGER() : task(new qdmSWARM_SOUND_TASK(this)) {}

qdmKVL_SWARM_SOUND_MANAGER::~qdmKVL_SWARM_SOUND_MANAGER() { delete task; }

void qdmKVL_SWARM_SOUND_MANAGER::Refresh() {
  manager.soundSource = NativeAs<qdmSWARM_SOUND_SOURCE>(soundSource);
  manager.speedCurve = NativeAs<qdmSWARM_SPEED_CURVE>(speedCurve);
}

void qdmKVL_SWARM_SOUND_MANAGER::Update(float dt) {
  Refresh();
  m3dV listener{0, 0, 0};
  if (g_environment.listenerPosition && !g_environment.listenerPosition(listener)) listener = m3dV{0, 0, 0};
  manager.Update(dt, listener, g_environment.queue ? g_environment.queue : g_ownQueue);
}

namespace {

bool ConstructManager(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) qdmKVL_SWARM_SOUND_MANAGER();
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

uint32_t ManagerSize() { return sizeof(qdmKVL_SWARM_SOUND_MANAGER); }
uint32_t ManagerAlign() { return alignof(qdmKVL_SWARM_SOUND_MANAGER) > 8 ? alignof(qdmKVL_SWARM_SOUND_MANAGER) : 8; }

qdmKVL_SWARM_SOUND_MANAGER *ManagerOf(kvlOBJECT *object) {
  return object ? static_cast<qdmKVL_SWARM_SOUND_MANAGER *>(object->GetHost()) : nullptr;
}

// ---- Signature checks: true on a mismatch ----

int32_t DeclaredReturnKind(const kvlFUNC_SIGNATURE &function) {
  const kvlFUNC_DECL *decl = function.GetDecl();
  return decl && decl->signature ? decl->signature->GetReturnType().GetKind() : kvlTYPE_VOID;
}

// An actor argument: the actor's script class, or a type spelled as the
// engine names it.
bool IsActorType(const kvlTYPE_INFO &type) {
  if (type.GetKind() == kvlTYPE_CLASS && kvlNameHash(type.GetName().CStr()) == qdmKVL_ACTOR_CLASS_HASH) return true;
  dsSTRING text;
  type.AppendTo(text);
  return std::strcmp(text.CStr(), "kvlOBJ<iaIACTOR>") == 0;
}

bool CheckActorMethod(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(1)) return true;
  if (DeclaredReturnKind(function) != kvlTYPE_VOID) return function.CheckReturnType("void");
  const kvlFUNC_DECL *decl = function.GetDecl();
  if (!IsActorType(decl->signature->GetParam(0))) return function.CheckArgType(0, "kvlOBJ<iaIACTOR>");
  return false;
}

bool CheckVoid0(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(0)) return true;
  if (DeclaredReturnKind(function) != kvlTYPE_VOID) return function.CheckReturnType("void");
  return false;
}

// ---- Methods ----

// The actor of an argument; a null or disposed one is ignored (null), any
// other value is an error.
bool ActorArg(const char *method, const kvlVAL &value, qdmSWARM_ACTOR *&out) {
  out = nullptr;
  if (value.GetTag() != kvlVAL_OBJECT)
    return kvlReportRuntimeErrorF("SwarmSound.%s: the argument is %s, not an actor", method,
                                  kvlValTagName(value.GetTag()) ? kvlValTagName(value.GetTag()) : "no value");
  if (value.IsDeadObject()) return false;
  out = g_actorResolver(value.GetObject());
  if (!out) return kvlReportRuntimeErrorF("SwarmSound.%s: an object of class '%s' is not an actor", method,
                                          value.GetObject()->GetClass()->GetName());
  return false;
}

template <bool kAdd>
bool ActorThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  qdmKVL_SWARM_SOUND_MANAGER *self = ManagerOf(object);
  if (!self) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  qdmSWARM_ACTOR *actor = nullptr;
  if (ActorArg(kAdd ? "Add" : "Remove", args[0], actor)) return true;
  if (kAdd) self->manager.AddEmitter(actor);
  else self->manager.RemoveEmitter(actor);
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool ClearThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  qdmKVL_SWARM_SOUND_MANAGER *self = ManagerOf(object);
  if (!self) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  self->Refresh();  // the sound actors go back through the current source
  self->manager.Clear();
  return kvlGetNativeError().code != kvlERROR_NONE;
}

// ---- Properties ----

enum FIELD { SOURCE, CURVE, NEAR_SPEED, NEAR_RADIUS, MAX_SOUNDS, CLUSTER_RADIUS, MAX_MERGE };

const char *FieldName(FIELD f) {
  switch (f) {
    case SOURCE: return "SoundSource";
    case CURVE: return "SpeedCurve";
    case NEAR_SPEED: return "NearSpeed";
    case NEAR_RADIUS: return "NearRadius";
    case MAX_SOUNDS: return "MaxSounds";
    case CLUSTER_RADIUS: return "ClusterRadius";
    case MAX_MERGE: return "MaxMembersForMerging";
  }
  return "";
}

template <FIELD kField>
bool Getter(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  qdmKVL_SWARM_SOUND_MANAGER *self = ManagerOf(object);
  if (!self) return kvlReportNullHost(context, object);
  const qdmSWARM_SOUND_MANAGER &m = self->manager;
  switch (kField) {
    case SOURCE: out->SetObjRef(self->soundSource); break;
    case CURVE: out->SetObjRef(self->speedCurve); break;
    case NEAR_SPEED: out->SetFloat(m.nearSpeed); break;
    case NEAR_RADIUS: out->SetFloat(m.GetNearRadius()); break;
    case MAX_SOUNDS: out->SetInt(m.maxSounds); break;
    case CLUSTER_RADIUS: out->SetFloat(m.GetClusterRadius()); break;
    case MAX_MERGE: out->SetInt(m.maxMembersForMerging); break;
  }
  return false;
}

// Numbers scripts set must be finite and not negative: a negative count or
// radius has no meaning, and one that is not a number would poison every
// distance test.
bool NumberArg(FIELD field, const kvlVAL &value, bool integer, float &out) {
  if (value.GetTag() == kvlVAL_INT) out = float(value.GetInt());
  else if (value.GetTag() == kvlVAL_FLOAT && !integer) out = value.GetFloat();
  else
    return kvlReportRuntimeErrorF("SwarmSound.%s: %s expected", FieldName(field), integer ? "an int" : "a number");
  if (!std::isfinite(out) || out < 0.0f)
    return kvlReportRuntimeErrorF("SwarmSound.%s: %g is out of range (0 or more)", FieldName(field), double(out));
  return false;
}

// An object property takes null or an object whose native part does the
// job: a source that makes no sounds would silently voice nothing.
template <class NATIVE>
bool ObjectArg(FIELD field, const kvlVAL &value, kvlOBJ_REF &slot) {
  if (value.GetTag() != kvlVAL_OBJECT)
    return kvlReportRuntimeErrorF("SwarmSound.%s: an object expected", FieldName(field));
  kvlOBJ_REF ref = value.GetObjRef();
  if (!ref.IsDead() && !NativeAs<NATIVE>(ref))
    return kvlReportRuntimeErrorF("SwarmSound.%s: an object of class '%s' can't serve here", FieldName(field),
                                  ref->GetClass()->GetName());
  slot = ref;  // the new reference is counted before the old one goes
  return false;
}

template <FIELD kField>
bool Setter(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  qdmKVL_SWARM_SOUND_MANAGER *self = ManagerOf(object);
  if (!self) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  qdmSWARM_SOUND_MANAGER &m = self->manager;
  float number = 0.0f;
  switch (kField) {
    case SOURCE:
      if (ObjectArg<qdmSWARM_SOUND_SOURCE>(kField, *value, self->soundSource)) return true;
      self->Refresh();
      break;
    case CURVE:
      if (ObjectArg<qdmSWARM_SPEED_CURVE>(kField, *value, self->speedCurve)) return true;
      self->Refresh();
      break;
    case NEAR_SPEED:
      if (NumberArg(kField, *value, false, number)) return true;
      m.nearSpeed = number;
      break;
    case NEAR_RADIUS:
      if (NumberArg(kField, *value, false, number)) return true;
      m.SetNearRadius(number);
      break;
    case MAX_SOUNDS:
      if (NumberArg(kField, *value, true, number)) return true;
      m.maxSounds = value->GetInt();
      break;
    case CLUSTER_RADIUS:
      if (NumberArg(kField, *value, false, number)) return true;
      m.SetClusterRadius(number);
      break;
    case MAX_MERGE:
      if (NumberArg(kField, *value, true, number)) return true;
      m.maxMembersForMerging = value->GetInt();
      break;
  }
  return kvlGetNativeError().code != kvlERROR_NONE;
}

class MANAGER_TABLE : public kvlMEMBER_TABLE {
public:
  MANAGER_TABLE() {
    AddFunction(qdmSWARM_SOUND_ADD_HASH, ActorThunk<true>, CheckActorMethod, SlotOffset(add));
    AddFunction(qdmSWARM_SOUND_REMOVE_HASH, ActorThunk<false>, CheckActorMethod, SlotOffset(remove));
    AddFunction(qdmSWARM_SOUND_CLEAR_HASH, ClearThunk, CheckVoid0, SlotOffset(clear));
    AddVar(qdmSWARM_SOUND_SOURCE_HASH, Getter<SOURCE>, Setter<SOURCE>, 1, SlotOffset(source));
    AddVar(qdmSWARM_SOUND_SPEED_CURVE_HASH, Getter<CURVE>, Setter<CURVE>, 1, SlotOffset(curve));
    AddVar(qdmSWARM_SOUND_NEAR_SPEED_HASH, Getter<NEAR_SPEED>, Setter<NEAR_SPEED>, 1, SlotOffset(nearSpeed));
    AddVar(qdmSWARM_SOUND_NEAR_RADIUS_HASH, Getter<NEAR_RADIUS>, Setter<NEAR_RADIUS>, 1, SlotOffset(nearRadius));
    AddVar(qdmSWARM_SOUND_MAX_SOUNDS_HASH, Getter<MAX_SOUNDS>, Setter<MAX_SOUNDS>, 1, SlotOffset(maxSounds));
    AddVar(qdmSWARM_SOUND_CLUSTER_RADIUS_HASH, Getter<CLUSTER_RADIUS>, Setter<CLUSTER_RADIUS>, 1,
           SlotOffset(clusterRadius));
    AddVar(qdmSWARM_SOUND_MAX_MERGE_HASH, Getter<MAX_MERGE>, Setter<MAX_MERGE>, 1, SlotOffset(maxMerge));
  }
  int32_t add = -1, remove = -1, clear = -1;
  int32_t source = -1, curve = -1, nearSpeed = -1, nearRadius = -1, maxSounds = -1, clusterRadius = -1,
          maxMerge = -1;
};

MANAGER_TABLE &ManagerTable() {
  static MANAGER_TABLE table;
  return table;
}

}  // namespace

void qdmKvlSwarmSoundManagerBind(kvlCLASS &cls) {
  qdmKvlSwarmSoundManagerClass().Set(&cls);
  cls.SetNativeHooks(ConstructManager, ManagerSize, ManagerAlign);
  cls.SetCreateHook(OnCreated);
  kvlBindMemberTable(ManagerTable(), cls);
}
