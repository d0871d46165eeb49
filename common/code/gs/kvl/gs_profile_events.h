// The profile events logger: measures how long a scripted sequence of engine
// events takes (a key press to the first frame that shows it, say). A logger
// owns an ordered array of steps; each step listens to one named engine event
// and completes when a matching report arrives. Engine code announces events
// through gsProfileEventReport and the gsProfileEvent* shorthands; every
// completion is logged with its wall-clock time, frame and latency, and the
// finished run leaves a summary table as the logger's result text.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"

class dsDEFERRED_CALL_QUEUE;
class gsPROFILE_EVENTS_LOGGER;

// The listened event names, interned once.
struct gsPROFILE_EVENT_IDS {
  dsSTRID inputImpact, inputHandled, inputOnUse, createActor, pushInst, emitterRender, swapBuffers, cameraMove,
      cameraPrepared, customEvent;
};
const gsPROFILE_EVENT_IDS &gsProfileEventIds();

/*
  gsPROFILE_EVENT_STEP: one step of a logger, reference-counted (the script
  object's holder owns one count, the active-step list one while it
  listens). The base class is the plain rule: it completes on the first
  report of its event. Kinds with filters override the four operations.
*/
class gsPROFILE_EVENT_STEP {
public:
  explicit gsPROFILE_EVENT_STEP(dsSTRID listened);
  virtual ~gsPROFILE_EVENT_STEP() = default;
  gsPROFILE_EVENT_STEP(const gsPROFILE_EVENT_STEP &) = delete;
  gsPROFILE_EVENT_STEP &operator=(const gsPROFILE_EVENT_STEP &) = delete;

  void AddRef() { refs.fetch_add(1); }
  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  // A report of the listened event (latency: > 0 known ms, 0 none, < 0 unknown).
  virtual void OnEvent(const char *name, const char *comment, int32_t latency);
  virtual void Reset();
  virtual void SetOwner(gsPROFILE_EVENTS_LOGGER *logger) { owner = logger; }
  // Starts listening (only the owner activates its steps).
  virtual void Activate();

  // Stops listening, records the completion and hands it to the owner.
  void Complete(const char *completionText, int32_t latency);

  std::atomic<int32_t> refs{1};
  dsSTRID event;
  uint32_t completionTime = 0;  // millisecond clock; 0 = not completed
  uint32_t completionFrame = 0;
  bool latencyUnknown = true;
  bool latencyGiven = true;
  dsSTRING text;
  dsSTRING label;
  gsPROFILE_EVENTS_LOGGER *owner = nullptr;
  bool signal = false;  // completing presses and releases Caps Lock
};

// "CreateActor": the comment (the script class of the actor) must contain the
// filter; the actor's name becomes the logger's tag.
class gsPROFILE_CREATE_ACTOR_STEP : public gsPROFILE_EVENT_STEP {
public:
  gsPROFILE_CREATE_ACTOR_STEP();
  void OnEvent(const char *name, const char *comment, int32_t latency) override;
  dsSTRING classFilter;
};

// "EmitterRender": the emitter's text must contain the filter (any when empty).
class gsPROFILE_EMITTER_STEP : public gsPROFILE_EVENT_STEP {
public:
  gsPROFILE_EMITTER_STEP();
  void OnEvent(const char *name, const char *comment, int32_t latency) override;
  dsSTRING nameFilter;
};

// "PushInst": the instance name must equal the filter taken at activation
// (its own, else the logger's tag).
class gsPROFILE_PUSH_INST_STEP : public gsPROFILE_EVENT_STEP {
public:
  gsPROFILE_PUSH_INST_STEP();
  void OnEvent(const char *name, const char *comment, int32_t latency) override;
  void Reset() override;
  void Activate() override;
  dsSTRING filter;
  dsSTRING currentFilter;
};

// "KvlCustomEvent": the name must equal the step's event name; the comment
// must contain the comment filter and, with useTag, the logger's tag.
class gsPROFILE_CUSTOM_EVENT_STEP : public gsPROFILE_EVENT_STEP {
public:
  gsPROFILE_CUSTOM_EVENT_STEP();
  void OnEvent(const char *name, const char *comment, int32_t latency) override;
  dsSTRING eventName;
  dsSTRING commentFilter;
  bool useTag = false;
};

// "CameraMove": completes once its camera has turned or moved at least the
// thresholds since activation.
class gsPROFILE_CAMERA_STEP : public gsPROFILE_EVENT_STEP {
public:
  gsPROFILE_CAMERA_STEP();
  void OnEvent(const char *name, const char *comment, int32_t latency) override;
  void Reset() override;
  void SetOwner(gsPROFILE_EVENTS_LOGGER *logger) override;
  void Activate() override;
  kvlOBJ_REF watched;  // the camera's script object, or null for the main camera
  float positionThreshold = 0.0f;
  float angleThreshold = 0.0f;  // degrees
  bool resetCamera = true;
  dsSTRING note;  // kept for scripts
  void *cameraInUse = nullptr;
  m3dV savedPosition{0, 0, 0};
  m3dV savedDirection{0, 0, 0};
};

/*
  gsPROFILE_EVENTS_LOGGER: one measured sequence, reference-counted (the
  script object's holder owns one count). States: 0 idle, 1 running,
  2 finished. While not idle it holds a reference on its script object so
  that the object outlives the run.
*/
class gsPROFILE_EVENTS_LOGGER {
public:
  gsPROFILE_EVENTS_LOGGER();
  ~gsPROFILE_EVENTS_LOGGER();
  gsPROFILE_EVENTS_LOGGER(const gsPROFILE_EVENTS_LOGGER &) = delete;
  gsPROFILE_EVENTS_LOGGER &operator=(const gsPROFILE_EVENTS_LOGGER &) = delete;

  void AddRef() { refs.fetch_add(1); }
  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }

  void Start();
  // Not idle: logs "[CANCELLED]" with the summary; always back to idle.
  void Cancel();
  // Back to idle, then the finished event on the live script object at once.
  void Stop();
  bool IsRunning() const { return state != 0; }
  // Running past the deadline: finishes the run.
  void CheckTimeout();
  void SetState(int32_t newState);
  // A step of this logger completed (its line is logged here).
  void OnStepCompleted(gsPROFILE_EVENT_STEP &step);
  // The summary table of the current run.
  dsSTRING Summary() const;

  // The step records of the steps array, in order (live step objects only).
  void CollectSteps(dsARRAY<gsPROFILE_EVENT_STEP *> &out) const;

  std::atomic<int32_t> refs{1};
  dsWEAK_PTR<kvlOBJECT> object;  // the logger's script object
  dsSTRING result;
  kvlOBJ_REF steps;  // a script array of step objects
  dsSTRING name;
  dsSTRING tag;  // set by "CreateActor" steps, the default filter of others
  bool countFromStart = false;
  int32_t timeout = 0;  // ms; 0 or less: none
  dsSTRING eventChannel;
  dsSTRING summaryChannel;
  int32_t state = 0;
  uint32_t startTime = 0;
  uint32_t startFrame = 0;
  uint32_t deadline = 0;  // 0: none
  int32_t finishedEvent = -1;  // member index of the class's finished event

private:
  void DetachSteps();
  kvlOBJ_REF hold;  // taken while not idle
  bool holding = false;  // listed among the loggers that hold their object
  // The steps this logger owns since Start, counted, so that a steps array
  // replaced mid-run still lets go of them.
  dsARRAY<gsPROFILE_EVENT_STEP *> owned;
};

// The native parts of the step and logger script objects: each holds one
// count of its record.
class gsKVL_PROFILE_STEP_HOST : public kvlNATIVE_HOST {
public:
  explicit gsKVL_PROFILE_STEP_HOST(gsPROFILE_EVENT_STEP *record) : step(record) {}
  ~gsKVL_PROFILE_STEP_HOST() override {
    if (step) step->Release();
  }
  gsPROFILE_EVENT_STEP *step;
};
class gsKVL_PROFILE_LOGGER_HOST : public kvlNATIVE_HOST {
public:
  gsKVL_PROFILE_LOGGER_HOST() : logger(new gsPROFILE_EVENTS_LOGGER) {}
  ~gsKVL_PROFILE_LOGGER_HOST() override {
    if (logger) logger->Release();
  }
  gsPROFILE_EVENTS_LOGGER *logger;
};

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

// Hands the report to every listening step of that event, in list order.
void gsProfileEventReport(dsSTRID event, const char *name, const char *comment, int32_t latencyMs);
void gsProfileEventCreateActor(const char *actorName, const char *className);
void gsProfileEventPushInst(const char *instanceName);
void gsProfileEventEmitterRender(const char *text);
// The end of a rendered frame; also where time-outs are checked.
void gsProfileEventSwapBuffers();
void gsProfileEventCameraMove(const void *camera);
void gsProfileEventCameraPrepared();

// ---------------------------------------------------------------------------
// What the logger needs of the engine (installed by the application)
// ---------------------------------------------------------------------------

/*
  The cameras the "CameraMove" steps watch. Without a source no camera is
  usable and such steps carry "[incorrect camera]".
*/
struct gsPROFILE_CAMERA_SOURCE {
  virtual ~gsPROFILE_CAMERA_SOURCE() = default;
  virtual void *MainCamera() = 0;
  // The native camera of a camera script object; null when it has none.
  virtual void *CameraOf(const kvlOBJ_REF &object) = 0;
  virtual bool ReadCamera(void *camera, m3dV &position, m3dV &direction) = 0;
};
void gsProfileEventsSetCameraSource(gsPROFILE_CAMERA_SOURCE *source);
// Raised by "CameraMove" steps that ask for it and never lowered: while set,
// the camera code restarts its per-camera motion state every frame.
bool gsProfileCameraResetRequested();

// The Caps Lock press of signalling steps (a system key event). Without a
// hook (headless, tests) nothing is pressed.
void gsProfileEventsSetSignalHook(void (*press)());
// Whether completing the step presses Caps Lock: its signal flag is set and
// a keyboard is there to press (scripts read false headless).
bool gsProfileStepSignals(const gsPROFILE_EVENT_STEP &step);
// The queue the finished event is posted to; null: the script host's.
void gsProfileEventsSetCallQueue(dsDEFERRED_CALL_QUEUE *queue);

// Returns every logger that holds its script object to idle (the library's
// shutdown), so no run keeps its object past the script system.
void gsProfileEventsResetAll();

// Listening state, for tests and diagnostics.
int32_t gsProfileActiveStepCount();
int32_t gsProfileActiveLoggerCount();
