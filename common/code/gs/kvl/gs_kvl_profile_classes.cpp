// The profile events logger and step script classes: hooks, member tables
// and binders.
#include "gs/kvl/gs_kvl_profile_classes.h"

#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_profile_events.h"
#include "kvl/runtime/kvl_member_table.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

using STEP = gsKVL_PROFILE_STEP_HOST;
using LOGGER = gsKVL_PROFILE_LOGGER_HOST;

dsWEAK_PTR<kvlCLASS> g_classes[gsKVL_PROFILE_CLASS_COUNT];

// The record of a step of one kind; null when the object's class builds
// another kind (a member table used on a foreign record reads nothing).
template <class KIND>
KIND *Kind(STEP &host) {
  return dynamic_cast<KIND *>(host.step);
}

// ---------------------------------------------------------------------------
// Members common to every step
// ---------------------------------------------------------------------------

// The script object of the logger that runs the step; null without one.
kvlOBJ_REF StepOwner(STEP &host) {
  gsPROFILE_EVENTS_LOGGER *owner = host.step ? host.step->owner : nullptr;
  if (!owner) return kvlOBJ_REF();
  kvlOBJ_REF object = kvlObjRefMake(owner->object.Get());
  return object.IsDead() ? kvlOBJ_REF() : object;
}
bool StepSignal(STEP &host) { return host.step && gsProfileStepSignals(*host.step); }
void SetStepSignal(STEP &host, bool on) {
  if (host.step) host.step->signal = on;
}

// ---------------------------------------------------------------------------
// Kind members
// ---------------------------------------------------------------------------

template <class KIND, dsSTRING KIND::*FIELD>
dsSTRING GetText(STEP &host) {
  KIND *step = Kind<KIND>(host);
  return step ? step->*FIELD : dsSTRING();
}
template <class KIND, dsSTRING KIND::*FIELD>
void SetText(STEP &host, const dsSTRING &text) {
  if (KIND *step = Kind<KIND>(host)) step->*FIELD = text;
}
template <class KIND, class T, T KIND::*FIELD>
T GetValue(STEP &host) {
  KIND *step = Kind<KIND>(host);
  return step ? step->*FIELD : T();
}
template <class KIND, class T, T KIND::*FIELD>
void SetValue(STEP &host, T value) {
  if (KIND *step = Kind<KIND>(host)) step->*FIELD = value;
}

kvlOBJ_REF CameraWatched(STEP &host) {
  gsPROFILE_CAMERA_STEP *step = Kind<gsPROFILE_CAMERA_STEP>(host);
  return step ? step->watched : kvlOBJ_REF();
}
// The new reference is counted before the old one goes, so setting the
// object already held keeps it alive.
void SetCameraWatched(STEP &host, const kvlOBJ_REF &object) {
  if (gsPROFILE_CAMERA_STEP *step = Kind<gsPROFILE_CAMERA_STEP>(host)) step->watched = object;
}

#define gsSTRING_VAR(KIND, FIELD) \
  kvlGameGetter<&GetText<KIND, &KIND::FIELD>>, kvlGameSetter<&SetText<KIND, &KIND::FIELD>, dsSTRING>
#define gsVALUE_VAR(KIND, T, FIELD) \
  kvlGameGetter<&GetValue<KIND, T, &KIND::FIELD>>, kvlGameSetter<&SetValue<KIND, T, &KIND::FIELD>, T>

// ---------------------------------------------------------------------------
// Logger members
// ---------------------------------------------------------------------------

void LoggerStart(LOGGER &host) { host.logger->Start(); }
bool LoggerInProgress(LOGGER &host) { return host.logger->IsRunning(); }
void LoggerCancel(LOGGER &host) { host.logger->Cancel(); }
void LoggerFinished(LOGGER &host) { host.logger->Stop(); }

kvlOBJ_REF LoggerSteps(LOGGER &host) { return host.logger->steps; }
void SetLoggerSteps(LOGGER &host, const kvlOBJ_REF &steps) { host.logger->steps = steps; }

template <dsSTRING gsPROFILE_EVENTS_LOGGER::*FIELD>
dsSTRING LoggerText(LOGGER &host) {
  return host.logger->*FIELD;
}
template <dsSTRING gsPROFILE_EVENTS_LOGGER::*FIELD>
void SetLoggerText(LOGGER &host, const dsSTRING &text) {
  host.logger->*FIELD = text;
}
bool LoggerCountFromStart(LOGGER &host) { return host.logger->countFromStart; }
void SetLoggerCountFromStart(LOGGER &host, bool on) { host.logger->countFromStart = on; }
int32_t LoggerTimeout(LOGGER &host) { return host.logger->timeout; }
void SetLoggerTimeout(LOGGER &host, int32_t ms) { host.logger->timeout = ms; }

#define gsLOGGER_TEXT(FIELD) \
  kvlGameGetter<&LoggerText<&gsPROFILE_EVENTS_LOGGER::FIELD>>, \
      kvlGameSetter<&SetLoggerText<&gsPROFILE_EVENTS_LOGGER::FIELD>, dsSTRING>

// ---------------------------------------------------------------------------
// Member tables (built once, on first use)
// ---------------------------------------------------------------------------

constexpr int32_t kField = kvlGAME_VAR_FIELD;

struct STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slots[2] = {-1, -1};
  STEP_TABLE() {
    AddFunction(kvlGameKey("GetOwner", 0x787ce6be), kvlGameThunk<&StepOwner>, kvlGameSigCheck<&StepOwner>,
                SlotOffset(slots[0]));
    AddVar(0x11bc2bc6, kvlGameGetter<&StepSignal>, kvlGameSetter<&SetStepSignal, bool>, kField,
           SlotOffset(slots[1]));  // press Caps Lock on completion
  }
};

struct CUSTOM_STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slots[3] = {-1, -1, -1};
  CUSTOM_STEP_TABLE() {
    using K = gsPROFILE_CUSTOM_EVENT_STEP;
    AddVar(kvlGameKey("eventName", 0xac42e0a7), gsSTRING_VAR(K, eventName), kField, SlotOffset(slots[0]));
    AddVar(kvlGameKey("filter", 0x48372dfe), gsSTRING_VAR(K, commentFilter), kField, SlotOffset(slots[1]));
    AddVar(0x6fb98eca, gsVALUE_VAR(K, bool, useTag), kField, SlotOffset(slots[2]));  // comment must hold the tag
  }
};

struct ACTOR_STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slot = -1;
  ACTOR_STEP_TABLE() {
    using K = gsPROFILE_CREATE_ACTOR_STEP;
    AddVar(0x6364faae, gsSTRING_VAR(K, classFilter), kField, SlotOffset(slot));  // the actor's script class
  }
};

struct PUSH_INST_STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slot = -1;
  PUSH_INST_STEP_TABLE() {
    using K = gsPROFILE_PUSH_INST_STEP;
    AddVar(kvlGameKey("actorName", 0x906946fb), gsSTRING_VAR(K, filter), kField, SlotOffset(slot));
  }
};

struct CAMERA_STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slots[4] = {-1, -1, -1, -1};
  CAMERA_STEP_TABLE() {
    using K = gsPROFILE_CAMERA_STEP;
    AddVar(kvlGameKey("camera", 0x38517703), kvlGameGetter<&CameraWatched>,
           kvlGameSetter<&SetCameraWatched, kvlOBJ_REF>, kField, SlotOffset(slots[0]));
    AddVar(0x2e2dcf65, gsVALUE_VAR(K, float, positionThreshold), kField, SlotOffset(slots[1]));
    AddVar(0xba851e67, gsVALUE_VAR(K, float, angleThreshold), kField, SlotOffset(slots[2]));  // degrees
    AddVar(0x30aa365e, gsVALUE_VAR(K, bool, resetCamera), kField, SlotOffset(slots[3]));
  }
};

struct EMITTER_STEP_TABLE : kvlMEMBER_TABLE {
  int32_t slot = -1;
  EMITTER_STEP_TABLE() {
    using K = gsPROFILE_EMITTER_STEP;
    AddVar(kvlGameKey("emitterName", 0x4c0816e5), gsSTRING_VAR(K, nameFilter), kField, SlotOffset(slot));
  }
};

// The two kinds without members of their own bind an empty table.
struct EMPTY_TABLE : kvlMEMBER_TABLE {};

struct LOGGER_TABLE : kvlMEMBER_TABLE {
  int32_t slots[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t finished = -1;  // the finished event's member index
  LOGGER_TABLE() {
    AddFunction(kvlGameKey("Start", 0x2670932f), kvlGameThunk<&LoggerStart>, kvlGameSigCheck<&LoggerStart>,
                SlotOffset(slots[0]));
    AddFunction(kvlGameKey("InProgress", 0x2d796601), kvlGameThunk<&LoggerInProgress>,
                kvlGameSigCheck<&LoggerInProgress>, SlotOffset(slots[1]));
    AddFunction(kvlGameKey("Cancel", 0xe6f5479c), kvlGameThunk<&LoggerCancel>, kvlGameSigCheck<&LoggerCancel>,
                SlotOffset(slots[2]));
    AddFunction(kvlGameKey("Finished", 0xebda345b), kvlGameThunk<&LoggerFinished>,
                kvlGameSigCheck<&LoggerFinished>, SlotOffset(slots[3]));
    AddVar(kvlGameKey("profileEventHandlers", 0x7e37a753), kvlGameGetter<&LoggerSteps>,
           kvlGameSetter<&SetLoggerSteps, kvlOBJ_REF>, kField, SlotOffset(slots[4]));
    AddVar(kvlGameKey("name", 0xc3634219), gsLOGGER_TEXT(name), kField, SlotOffset(slots[5]));
    AddVar(0xe309d3ee, kvlGameGetter<&LoggerCountFromStart>, kvlGameSetter<&SetLoggerCountFromStart, bool>, kField,
           SlotOffset(slots[6]));  // measure from Start rather than from the first step
    AddVar(kvlGameKey("timeOut", 0xaca7ff97), kvlGameGetter<&LoggerTimeout>,
           kvlGameSetter<&SetLoggerTimeout, int32_t>, kField, SlotOffset(slots[7]));
    AddVar(kvlGameKey("counterEvents", 0x864dd587), gsLOGGER_TEXT(eventChannel), kField, SlotOffset(slots[8]));
    AddVar(kvlGameKey("counterSummary", 0x97430ab3), gsLOGGER_TEXT(summaryChannel), kField, SlotOffset(slots[9]));
    AddVar(0x9c1e9bb2, gsLOGGER_TEXT(tag), kField, SlotOffset(slots[10]));  // the tag steps filter by
    AddVar(kvlGameKey("lastSummary", 0x61d18236), gsLOGGER_TEXT(result), kField, SlotOffset(slots[11]));
    AddEvent(kvlGameKey("OnFinished", 0x60acdf09), SlotOffset(finished));
  }
};

LOGGER_TABLE &LoggerTable() {
  static LOGGER_TABLE table;
  return table;
}

// ---------------------------------------------------------------------------
// Hooks and binders
// ---------------------------------------------------------------------------

uint32_t HostSize() { return uint32_t(sizeof(STEP) > sizeof(LOGGER) ? sizeof(STEP) : sizeof(LOGGER)); }

template <class KIND>
bool ConstructStep(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) STEP(new KIND());
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

// The base and the kinds that only listen: the common record with its event.
template <dsSTRID gsPROFILE_EVENT_IDS::*EVENT>
bool ConstructPlainStep(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) STEP(new gsPROFILE_EVENT_STEP(gsProfileEventIds().*EVENT));
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}
bool ConstructBaseStep(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) STEP(new gsPROFILE_EVENT_STEP(dsSTRID()));
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

bool ConstructLogger(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) LOGGER();
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

// The logger reaches its script object through a weak back-reference, to
// notify it when a run ends.
bool LoggerCreated(kvlOBJECT *object) {
  auto *host = dynamic_cast<LOGGER *>(object->GetHost());
  if (!host) return false;
  host->logger->object.Set(object);
  host->logger->finishedEvent = LoggerTable().finished;
  return false;
}

template <class TABLE>
void BindStep(gsKVL_PROFILE_CLASS kind, kvlCLASS &cls, const kvlCONSTRUCT_HOOK &construct) {
  g_classes[kind].Set(&cls);
  cls.SetNativeHooks(construct, HostSize, kvlGameHostAlign);
  cls.SetCreateHook(kvlGameObjectCreated);
  static TABLE table;
  kvlBindMemberTable(table, cls);
}

constexpr uint32_t kHashes[gsKVL_PROFILE_CLASS_COUNT] = {
    gsKVL_PROFILE_LOGGER_HASH,          gsKVL_PROFILE_STEP_HASH,         gsKVL_PROFILE_CUSTOM_STEP_HASH,
    gsKVL_PROFILE_ACTOR_STEP_HASH,      gsKVL_PROFILE_PUSH_INST_STEP_HASH, gsKVL_PROFILE_CAMERA_READY_STEP_HASH,
    gsKVL_PROFILE_CAMERA_STEP_HASH,     gsKVL_PROFILE_EMITTER_STEP_HASH, gsKVL_PROFILE_SWAP_STEP_HASH,
};

template <gsKVL_PROFILE_CLASS KIND>
void Binder(kvlCLASS &cls) {
  gsKvlProfileClassBind(KIND, cls);
}
void (*const kBinders[gsKVL_PROFILE_CLASS_COUNT])(kvlCLASS &) = {
    Binder<gsKVL_PROFILE_CLASS_LOGGER>,          Binder<gsKVL_PROFILE_CLASS_STEP>,
    Binder<gsKVL_PROFILE_CLASS_CUSTOM_STEP>,     Binder<gsKVL_PROFILE_CLASS_ACTOR_STEP>,
    Binder<gsKVL_PROFILE_CLASS_PUSH_INST_STEP>,  Binder<gsKVL_PROFILE_CLASS_CAMERA_READY_STEP>,
    Binder<gsKVL_PROFILE_CLASS_CAMERA_STEP>,     Binder<gsKVL_PROFILE_CLASS_EMITTER_STEP>,
    Binder<gsKVL_PROFILE_CLASS_SWAP_STEP>,
};

}  // namespace

void gsKvlProfileClassBind(gsKVL_PROFILE_CLASS kind, kvlCLASS &cls) {
  switch (kind) {
    case gsKVL_PROFILE_CLASS_LOGGER:
      g_classes[kind].Set(&cls);
      cls.SetNativeHooks(ConstructLogger, HostSize, kvlGameHostAlign);
      cls.SetCreateHook(LoggerCreated);
      kvlBindMemberTable(LoggerTable(), cls);
      // Finished runs post calls to their objects: those must not be freed
      // before the queue has run.
      cls.MarkNativeSubtree();
      break;
    case gsKVL_PROFILE_CLASS_STEP: BindStep<STEP_TABLE>(kind, cls, ConstructBaseStep); break;
    case gsKVL_PROFILE_CLASS_CUSTOM_STEP:
      BindStep<CUSTOM_STEP_TABLE>(kind, cls, ConstructStep<gsPROFILE_CUSTOM_EVENT_STEP>);
      break;
    case gsKVL_PROFILE_CLASS_ACTOR_STEP:
      BindStep<ACTOR_STEP_TABLE>(kind, cls, ConstructStep<gsPROFILE_CREATE_ACTOR_STEP>);
      break;
    case gsKVL_PROFILE_CLASS_PUSH_INST_STEP:
      BindStep<PUSH_INST_STEP_TABLE>(kind, cls, ConstructStep<gsPROFILE_PUSH_INST_STEP>);
      break;
    case gsKVL_PROFILE_CLASS_CAMERA_READY_STEP:
      BindStep<EMPTY_TABLE>(kind, cls, ConstructPlainStep<&gsPROFILE_EVENT_IDS::cameraPrepared>);
      break;
    case gsKVL_PROFILE_CLASS_CAMERA_STEP:
      BindStep<CAMERA_STEP_TABLE>(kind, cls, ConstructStep<gsPROFILE_CAMERA_STEP>);
      break;
    case gsKVL_PROFILE_CLASS_EMITTER_STEP:
      BindStep<EMITTER_STEP_TABLE>(kind, cls, ConstructStep<gsPROFILE_EMITTER_STEP>);
      break;
    case gsKVL_PROFILE_CLASS_SWAP_STEP:
      BindStep<EMPTY_TABLE>(kind, cls, ConstructPlainStep<&gsPROFILE_EVENT_IDS::swapBuffers>);
      break;
    default: break;
  }
}

kvlCLASS *gsKvlProfileClass(gsKVL_PROFILE_CLASS kind) {
  return kind >= 0 && kind < gsKVL_PROFILE_CLASS_COUNT ? g_classes[kind].Get() : nullptr;
}

bool gsKvlProfileClassesInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "the profile events classes can't be registered: the script system is not running");
    return false;
  }
  for (int32_t i = 0; i < gsKVL_PROFILE_CLASS_COUNT; ++i) system->AddClassLoadedCallback(kHashes[i], kBinders[i]);
  system->AddClassLoadedCallback(gsKVL_PROFILE_EMITTER_STEP_NAME_HASH, kBinders[gsKVL_PROFILE_CLASS_EMITTER_STEP]);
  return true;
}

void gsKvlProfileClassesDone() {
  gsProfileEventsResetAll();
  kvlSYSTEM *system = kvlGetSystem();
  if (system) system->RemoveClassLoadedCallback(gsKVL_PROFILE_EMITTER_STEP_NAME_HASH);
  for (int32_t i = gsKVL_PROFILE_CLASS_COUNT - 1; i >= 0; --i) {
    if (system) system->RemoveClassLoadedCallback(kHashes[i]);
    g_classes[i].Reset();
  }
}
