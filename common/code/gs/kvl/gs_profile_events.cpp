// The profile events logger: steps, the active lists, reports and the
// summary table.
#include "gs/kvl/gs_profile_events.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_post_call.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_runtime.h"
#include "platform/os/plat_os.h"

namespace {

constexpr const char *kChannel = "game/profile_events";

// The module's shared state. Reports may come from any thread (the render
// thread's frame end, input), so the two lists are guarded by one recursive
// lock that completions re-enter.
struct STATE {
  STATE() { osInitCriticalSection(&lock); }
  osCRITICAL_SECTION lock;
  dsARRAY<gsPROFILE_EVENTS_LOGGER *> loggers;  // running
  // Listening steps; each entry holds a count, so a step whose script object
  // goes while it listens is never read after it is freed.
  dsARRAY<gsPROFILE_EVENT_STEP *> steps;
  // Loggers that hold their script object (running or finished, not reset).
  dsARRAY<gsPROFILE_EVENTS_LOGGER *> holding;
  gsPROFILE_CAMERA_SOURCE *cameras = nullptr;
  void (*signal)() = nullptr;
  dsDEFERRED_CALL_QUEUE *queue = nullptr;
  std::atomic<bool> cameraReset{false};
};
STATE &State() {
  static STATE *state = new STATE;  // outlives every static logger
  return *state;
}

class LOCK {
public:
  LOCK() { osEnterCriticalSection(&State().lock); }
  ~LOCK() { osLeaveCriticalSection(&State().lock); }
  LOCK(const LOCK &) = delete;
  LOCK &operator=(const LOCK &) = delete;
};

void Log(const char *text) { apLOG(apLOG_LEVEL_MESSAGE, kChannel, "%s", text); }

void RemoveStep(gsPROFILE_EVENT_STEP *step) {
  dsARRAY<gsPROFILE_EVENT_STEP *> &list = State().steps;
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i] == step) {
      list.RemoveAt(i);
      step->Release();
      return;
    }
}

void RemoveFrom(dsARRAY<gsPROFILE_EVENTS_LOGGER *> &list, gsPROFILE_EVENTS_LOGGER *logger) {
  for (int32_t i = 0; i < list.Length(); ++i)
    if (list[i] == logger) {
      list.RemoveAt(i);
      return;
    }
}
void RemoveLogger(gsPROFILE_EVENTS_LOGGER *logger) { RemoveFrom(State().loggers, logger); }

bool Contains(const char *text, const dsSTRING &part) { return std::strstr(text ? text : "", part.CStr()) != nullptr; }

uint32_t FrameNumber() { return uint32_t(gsKvlEngineView().FrameNumber()); }

// "HH:MM:SS.mmm" of a wall-clock millisecond time, in local time.
dsSTRING LocalTimeText(int64_t utcMs) {
  platCALENDAR calendar{};
  platLocalCalendar(utcMs / 1000, &calendar);
  return dsSTRING::Format("%02d:%02d:%02d.%03d", calendar.hour, calendar.minute, calendar.second,
                          int32_t(utcMs % 1000));
}

// The record of a step object; null for anything else an array may hold.
gsPROFILE_EVENT_STEP *StepOf(const kvlVAL &value) {
  if (value.GetTag() != kvlVAL_OBJECT || !value.GetObject() || value.GetObject()->IsDisposed()) return nullptr;
  auto *host = dynamic_cast<gsKVL_PROFILE_STEP_HOST *>(value.GetObject()->GetHost());
  return host ? host->step : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Event ids and engine hooks
// ---------------------------------------------------------------------------

const gsPROFILE_EVENT_IDS &gsProfileEventIds() {
  static const gsPROFILE_EVENT_IDS ids = {
      dsStrIdFromCStr("InputImpact"),   dsStrIdFromCStr("InputHandled"),   dsStrIdFromCStr("InputOnUse"),
      dsStrIdFromCStr("CreateActor"),   dsStrIdFromCStr("PushInst"),       dsStrIdFromCStr("EmitterRender"),
      dsStrIdFromCStr("SwapBuffers"),   dsStrIdFromCStr("CameraMove"),     dsStrIdFromCStr("CameraPrepared"),
      dsStrIdFromCStr("KvlCustomEvent"),
  };
  return ids;
}

void gsProfileEventsSetCameraSource(gsPROFILE_CAMERA_SOURCE *source) { State().cameras = source; }
void gsProfileEventsResetAll() {
  LOCK lock;
  while (!State().holding.IsEmpty()) State().holding.Back()->SetState(0);
}

bool gsProfileCameraResetRequested() { return State().cameraReset.load(); }
void gsProfileEventsSetSignalHook(void (*press)()) { State().signal = press; }
bool gsProfileStepSignals(const gsPROFILE_EVENT_STEP &step) { return step.signal && State().signal; }
void gsProfileEventsSetCallQueue(dsDEFERRED_CALL_QUEUE *queue) { State().queue = queue; }

int32_t gsProfileActiveStepCount() {
  LOCK lock;
  return State().steps.Length();
}
int32_t gsProfileActiveLoggerCount() {
  LOCK lock;
  return State().loggers.Length();
}

// ---------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------

gsPROFILE_EVENT_STEP::gsPROFILE_EVENT_STEP(dsSTRID listened) : event(listened) {}

void gsPROFILE_EVENT_STEP::OnEvent(const char *name, const char *comment, int32_t latency) {
  dsSTRING completion(name ? name : "");
  if (comment && comment[0]) {
    completion += ' ';
    completion += comment;
  }
  Complete(completion.CStr(), latency);
}

void gsPROFILE_EVENT_STEP::Reset() {
  completionTime = 0;
  completionFrame = 0;
  latencyUnknown = true;
  latencyGiven = true;
  text.Clear();
  owner = nullptr;
}

void gsPROFILE_EVENT_STEP::Activate() {
  LOCK lock;
  AddRef();
  State().steps.Add(this);
}

void gsPROFILE_EVENT_STEP::Complete(const char *completionText, int32_t latency) {
  LOCK lock;
  // The list's count goes only after the owner is done with the step.
  AddRef();
  RemoveStep(this);
  text += completionText;
  const uint32_t now = osGetTimeMs();
  completionFrame = FrameNumber();
  completionTime = latency > 0 ? now - uint32_t(latency) : now;
  latencyUnknown = latency < 0;
  latencyGiven = latency != 0;
  const int64_t wall = osGetUtcTimeMs() - (latency > 0 ? latency : 0);
  label = dsSTRING::Format("%s%s %u%s", LocalTimeText(wall).CStr(), latencyUnknown ? "?" : " ", completionFrame,
                           latencyGiven ? "?" : " ");
  if (latency > 0) text += dsSTRING::Format(" latency: %u ms", uint32_t(latency)).CStr();
  else if (latency < 0) text += " latency: unknown";
  if (owner) owner->OnStepCompleted(*this);
  Release();
}

gsPROFILE_CREATE_ACTOR_STEP::gsPROFILE_CREATE_ACTOR_STEP() : gsPROFILE_EVENT_STEP(gsProfileEventIds().createActor) {}

void gsPROFILE_CREATE_ACTOR_STEP::OnEvent(const char *name, const char *comment, int32_t latency) {
  if (!Contains(comment, classFilter)) return;
  if (owner) owner->tag = name ? name : "";
  Complete(dsSTRING::Format("%s/%s", name ? name : "", comment ? comment : "").CStr(), latency);
}

gsPROFILE_EMITTER_STEP::gsPROFILE_EMITTER_STEP() : gsPROFILE_EVENT_STEP(gsProfileEventIds().emitterRender) {}

void gsPROFILE_EMITTER_STEP::OnEvent(const char *name, const char *, int32_t latency) {
  if (!nameFilter.IsEmpty() && !Contains(name, nameFilter)) return;
  Complete(name ? name : "", latency);
}

gsPROFILE_PUSH_INST_STEP::gsPROFILE_PUSH_INST_STEP() : gsPROFILE_EVENT_STEP(gsProfileEventIds().pushInst) {}

void gsPROFILE_PUSH_INST_STEP::OnEvent(const char *name, const char *, int32_t latency) {
  if (std::strcmp(name ? name : "", currentFilter.CStr()) != 0) return;
  Complete(name ? name : "", latency);
}

void gsPROFILE_PUSH_INST_STEP::Reset() {
  gsPROFILE_EVENT_STEP::Reset();
  currentFilter.Clear();
}

void gsPROFILE_PUSH_INST_STEP::Activate() {
  if (!filter.IsEmpty()) currentFilter = filter;
  else currentFilter = owner ? owner->tag : dsSTRING();
  gsPROFILE_EVENT_STEP::Activate();
}

gsPROFILE_CUSTOM_EVENT_STEP::gsPROFILE_CUSTOM_EVENT_STEP() : gsPROFILE_EVENT_STEP(gsProfileEventIds().customEvent) {}

void gsPROFILE_CUSTOM_EVENT_STEP::OnEvent(const char *name, const char *comment, int32_t latency) {
  if (std::strcmp(name ? name : "", eventName.CStr()) != 0) return;
  if (useTag && !(owner && Contains(comment, owner->tag))) return;
  if (!commentFilter.IsEmpty() && !Contains(comment, commentFilter)) return;
  Complete(dsSTRING::Format("%s/%s", name ? name : "", comment ? comment : "").CStr(), latency);
}

gsPROFILE_CAMERA_STEP::gsPROFILE_CAMERA_STEP() : gsPROFILE_EVENT_STEP(gsProfileEventIds().cameraMove) {}

void gsPROFILE_CAMERA_STEP::OnEvent(const char *name, const char *, int32_t latency) {
  gsPROFILE_CAMERA_SOURCE *cameras = State().cameras;
  if (!cameraInUse || !cameras) return;
  if (std::strcmp(name ? name : "", dsSTRING::Format("%p", cameraInUse).CStr()) != 0) return;
  m3dV position{0, 0, 0}, direction{0, 0, 0};
  if (!cameras->ReadCamera(cameraInUse, position, direction)) return;
  // Rounding can carry the dot product of two unit vectors just past 1.
  float dot = direction.x * savedDirection.x + direction.y * savedDirection.y + direction.z * savedDirection.z;
  dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
  const float angle = std::acos(dot) * (180.0f / 3.14159265358979f);
  const m3dV moved{position.x - savedPosition.x, position.y - savedPosition.y, position.z - savedPosition.z};
  const float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
  if (angle >= angleThreshold) Complete(dsSTRING::Format("(dAngle %f) ", double(angle)).CStr(), latency);
  else if (distance >= positionThreshold) Complete(dsSTRING::Format("(dPos %f)", double(distance)).CStr(), latency);
}

void gsPROFILE_CAMERA_STEP::Reset() {
  gsPROFILE_EVENT_STEP::Reset();
  cameraInUse = nullptr;
  savedPosition = m3dV{0, 0, 0};
  savedDirection = m3dV{0, 0, 0};
}

void gsPROFILE_CAMERA_STEP::SetOwner(gsPROFILE_EVENTS_LOGGER *logger) {
  if (resetCamera) State().cameraReset.store(true);
  owner = logger;
  gsPROFILE_CAMERA_SOURCE *cameras = State().cameras;
  cameraInUse = nullptr;
  if (!cameras) return;
  cameraInUse = !watched.IsDead() ? cameras->CameraOf(watched) : cameras->MainCamera();
}

void gsPROFILE_CAMERA_STEP::Activate() {
  gsPROFILE_CAMERA_SOURCE *cameras = State().cameras;
  if (cameraInUse && cameras && cameras->ReadCamera(cameraInUse, savedPosition, savedDirection)) {
    gsPROFILE_EVENT_STEP::Activate();
    return;
  }
  cameraInUse = nullptr;
  text = "[incorrect camera]";
  gsPROFILE_EVENT_STEP::Activate();
}

// ---------------------------------------------------------------------------
// Logger
// ---------------------------------------------------------------------------

gsPROFILE_EVENTS_LOGGER::gsPROFILE_EVENTS_LOGGER() : eventChannel("gs/events/event"), summaryChannel("gs/events/summary") {}

gsPROFILE_EVENTS_LOGGER::~gsPROFILE_EVENTS_LOGGER() {
  LOCK lock;
  RemoveLogger(this);
  if (holding) RemoveFrom(State().holding, this);
  dsARRAY<gsPROFILE_EVENT_STEP *> list;
  CollectSteps(list);
  for (gsPROFILE_EVENT_STEP *step : list)
    if (step->owner == this) RemoveStep(step);
  DetachSteps();
}

void gsPROFILE_EVENTS_LOGGER::CollectSteps(dsARRAY<gsPROFILE_EVENT_STEP *> &out) const {
  kvlARRAY *array = kvlArrayFromRef(steps);
  if (!array) return;
  for (int32_t i = 0; i < array->Count(); ++i) {
    kvlVAL value;
    array->Get(i, value);
    if (gsPROFILE_EVENT_STEP *step = StepOf(value)) out.Add(step);
  }
}

void gsPROFILE_EVENTS_LOGGER::DetachSteps() {
  for (gsPROFILE_EVENT_STEP *step : owned) {
    if (step->owner == this) {
      RemoveStep(step);
      step->Reset();
    }
    step->Release();
  }
  owned.Clear();
}

void gsPROFILE_EVENTS_LOGGER::Start() {
  LOCK lock;
  startTime = osGetTimeMs();
  startFrame = FrameNumber();
  deadline = countFromStart && timeout > 0 ? startTime + uint32_t(timeout) : 0;
  result.Clear();
  dsARRAY<gsPROFILE_EVENT_STEP *> list;
  CollectSteps(list);
  // A second Start while running lets go of the previous run's steps first.
  DetachSteps();
  for (int32_t i = 0; i < list.Length(); ++i) {
    list[i]->AddRef();
    owned.Add(list[i]);
    list[i]->SetOwner(this);
    if (i == 0) list[i]->Activate();
  }
  SetState(1);
}

void gsPROFILE_EVENTS_LOGGER::Cancel() {
  LOCK lock;
  if (state != 0) {
    result = "[CANCELLED]\n";
    result += Summary();
    Log(result.CStr());
    result.Clear();
  }
  SetState(0);
}

void gsPROFILE_EVENTS_LOGGER::Stop() {
  // Held through the call: going idle gives back the run's own reference.
  const kvlOBJ_REF self = kvlObjRefMake(object.Get());
  SetState(0);
  if (!self.IsDead() && finishedEvent >= 0) {
    kvlVAL ignored;
    self->CallFunction(finishedEvent, 0, nullptr, &ignored);
  }
}

void gsPROFILE_EVENTS_LOGGER::CheckTimeout() {
  if (state == 1 && deadline != 0 && int32_t(osGetTimeMs() - deadline) > 0) SetState(2);
}

void gsPROFILE_EVENTS_LOGGER::SetState(int32_t newState) {
  LOCK lock;
  const int32_t previous = state;
  state = newState;
  if (newState == 0) {
    dsARRAY<gsPROFILE_EVENT_STEP *> list;
    CollectSteps(list);
    for (gsPROFILE_EVENT_STEP *step : list) step->Reset();
    if (previous == 1 || previous == 2) {
      RemoveLogger(this);
      for (gsPROFILE_EVENT_STEP *step : list) RemoveStep(step);
    }
    DetachSteps();
    if (holding) RemoveFrom(State().holding, this);
    holding = false;
    hold.Reset();
    return;
  }
  if (newState == 1) {
    if (!holding) State().holding.Add(this);
    holding = true;
    hold = kvlObjRefMake(object.Get());
    RemoveLogger(this);  // a restart while running is listed once
    State().loggers.Add(this);
    dsARRAY<gsPROFILE_EVENT_STEP *> list;
    CollectSteps(list);
    dsSTRING line("ProfileEventsLogger started: ");
    for (int32_t i = 0; i < list.Length(); ++i) {
      if (i) line += " -> ";
      line += list[i]->event.CStr();
    }
    if (!name.IsEmpty()) line += dsSTRING::Format(" [%s]", name.CStr()).CStr();
    Log(line.CStr());
    return;
  }
  if (newState == 2) {
    RemoveLogger(this);
    dsARRAY<gsPROFILE_EVENT_STEP *> list;
    CollectSteps(list);
    for (gsPROFILE_EVENT_STEP *step : list) RemoveStep(step);
    result = Summary();
    Log(result.CStr());
    dsDEFERRED_CALL_QUEUE *queue = State().queue ? State().queue : kvlGetPostedCalls();
    if (queue && finishedEvent >= 0) gsKvlPostMemberCall(*queue, object.Get(), finishedEvent);
  }
}

void gsPROFILE_EVENTS_LOGGER::OnStepCompleted(gsPROFILE_EVENT_STEP &step) {
  if (gsProfileStepSignals(step)) State().signal();
  dsSTRING line = dsSTRING::Format("%s %s", step.label.CStr(), step.event.CStr());
  if (!step.text.IsEmpty()) line += dsSTRING::Format(" // %s", step.text.CStr()).CStr();
  if (!name.IsEmpty()) line += dsSTRING::Format(" [%s]", name.CStr()).CStr();
  Log(line.CStr());
  dsARRAY<gsPROFILE_EVENT_STEP *> list;
  CollectSteps(list);
  int32_t position = -1;
  for (int32_t i = 0; i < list.Length() && position < 0; ++i)
    if (list[i] == &step) position = i;
  if (position < 0) return;
  if (position == list.Length() - 1) {
    SetState(2);
    return;
  }
  list[position + 1]->Activate();
  if (deadline == 0 && timeout > 0) deadline = osGetTimeMs() + uint32_t(timeout);
}

dsSTRING gsPROFILE_EVENTS_LOGGER::Summary() const {
  dsSTRING out("Profile Events Summary");
  if (!name.IsEmpty()) out += dsSTRING::Format(" [%s]", name.CStr()).CStr();
  out += "\n";
  dsARRAY<gsPROFILE_EVENT_STEP *> list;
  CollectSteps(list);
  uint32_t baseTime = startTime, baseFrame = startFrame;
  if (!countFromStart) {
    baseTime = list.IsEmpty() ? 0 : list[0]->completionTime;
    baseFrame = list.IsEmpty() ? 0 : list[0]->completionFrame;
  }
  uint32_t lastTime = baseTime, lastFrame = baseFrame;
  for (const gsPROFILE_EVENT_STEP *step : list) {
    if (step->completionTime != 0) {
      out += dsSTRING::Format("%s %s %u ms %u fr", step->label.CStr(), step->event.CStr(),
                              step->completionTime - lastTime, step->completionFrame - lastFrame)
                 .CStr();
      lastTime = step->completionTime;
      lastFrame = step->completionFrame;
    } else {
      out += dsSTRING::Format("%s not handled", step->event.CStr()).CStr();
    }
    if (!step->text.IsEmpty()) out += dsSTRING::Format(" // %s", step->text.CStr()).CStr();
    out += "\n";
  }
  out += dsSTRING::Format("TOTAL: %u ms %u fr\n", lastTime - baseTime, lastFrame - baseFrame).CStr();
  return out;
}

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

void gsProfileEventReport(dsSTRID event, const char *name, const char *comment, int32_t latencyMs) {
  LOCK lock;
  dsARRAY<gsPROFILE_EVENT_STEP *> copy;
  for (gsPROFILE_EVENT_STEP *step : State().steps) {
    step->AddRef();
    copy.Add(step);
  }
  for (gsPROFILE_EVENT_STEP *step : copy)
    if (step->event == event) step->OnEvent(name ? name : "", comment ? comment : "", latencyMs);
  for (gsPROFILE_EVENT_STEP *step : copy) step->Release();
}

void gsProfileEventCreateActor(const char *actorName, const char *className) {
  gsProfileEventReport(gsProfileEventIds().createActor, actorName, className, 0);
}
void gsProfileEventPushInst(const char *instanceName) {
  gsProfileEventReport(gsProfileEventIds().pushInst, instanceName, "", 0);
}
void gsProfileEventEmitterRender(const char *text) {
  gsProfileEventReport(gsProfileEventIds().emitterRender, text, "", 0);
}
void gsProfileEventSwapBuffers() {
  gsProfileEventReport(gsProfileEventIds().swapBuffers, "", "", 0);
  LOCK lock;
  dsARRAY<gsPROFILE_EVENTS_LOGGER *> loggers(State().loggers);
  for (gsPROFILE_EVENTS_LOGGER *logger : loggers) logger->CheckTimeout();
}
void gsProfileEventCameraMove(const void *camera) {
  gsProfileEventReport(gsProfileEventIds().cameraMove, dsSTRING::Format("%p", camera).CStr(), "", 0);
}
void gsProfileEventCameraPrepared() { gsProfileEventReport(gsProfileEventIds().cameraPrepared, "", "", 0); }
