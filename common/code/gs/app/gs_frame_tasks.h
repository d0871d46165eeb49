// Frame tasks and the frame hub: the long-lived operations the frame wires
// and submits every frame by their thread kind, and the registry of frame
// functions, active engine objects and the deferred start and stop requests
// that the frame applies at a point where no worker runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ds/ds_array.h"
#include "gs/app/gs_app_state.h"

// Thread kinds of a frame task.
enum : int32_t {
  GS_TASK_NONE = 0,         // the frame does not submit it by itself
  GS_TASK_MAIN_THREAD = 1,  // gsMainThread
  GS_TASK_UPDATE = 2,       // engJobMng, update phase
  GS_TASK_POST_UPDATE = 3,  // engJobMng, after the update join
  GS_TASK_LATE = 4,         // engJobMng, late phase
};

/*
 * gsFRAME_TASK
 *
 * A named operation made once by its module and reused every frame. It is in
 * the global task list from construction to destruction, and in the
 * per-frame list when made with perFrame.
 */
class gsFRAME_TASK : public apASYNC_OP {
public:
  gsFRAME_TASK(const char *name, bool worker, bool perFrame);
  ~gsFRAME_TASK() override;

  void Run() override {}
  // Called once per frame before the task is wired.
  virtual void ResetForFrame() {}
  // Queue priority (0..2); a non-zero level also moves the task to the front
  // of the global list, zero to its end.
  void SetPriority(uint8_t level) override;

  void SetMainThread() { threadKind = GS_TASK_MAIN_THREAD; }
  void SetWorker(bool postUpdate) { threadKind = postUpdate ? GS_TASK_POST_UPDATE : GS_TASK_UPDATE; }
  void SetLatePhase() { threadKind = GS_TASK_LATE; }
  void SetNone() { threadKind = GS_TASK_NONE; }

  const char *Name() const { return name; }
  int32_t threadKind;

private:
  const char *name;
  bool perFrame;
};

dsARRAY<gsFRAME_TASK *> &gsGlobalFrameTasks();
dsARRAY<gsFRAME_TASK *> &gsPerFrameTasks();

// An engine object the frame hub can stop (actors and the like).
class gsFRAME_OBJECT {
public:
  enum : uint32_t { STOPPED = 0x1, STOP_REQUESTED = 0x2, STOPPING = 0x4, REGISTERED = 0x8 };
  virtual ~gsFRAME_OBJECT() = default;
  virtual void Stop() {}
  // Told when the hub takes it off the active list.
  virtual void OnRemoved(bool /*stopped*/) {}
  uint32_t frameFlags = 0;
};

// An operation that runs while active and is told when it is deactivated.
class gsACTIVATABLE_OP : public apASYNC_OP {
public:
  enum : uint32_t { STOP_REQUESTED = 0x2, ACTIVE = 0x4 };
  virtual void Activate() {}
  virtual void Deactivated() {}
  uint32_t activeFlags = 0;
};

/*
 * gsFRAME_HUB
 *
 * One per process. Stop requests and activations may come from workers; they
 * land in fixed arrays (an index taken atomically) and the frame applies them
 * in ProcessDeferred. A request beyond an array's capacity is refused with an
 * error rather than written past its end.
 */
class gsFRAME_HUB {
public:
  static constexpr int32_t kDeferredCapacity = 10000;
  typedef void (*FRAME_FN)();

  // Frame and post-frame functions
  void AddFrameFunction(FRAME_FN fn) { frameFunctions.Add(fn); }
  void AddPostFrameFunction(FRAME_FN fn) { postFrameFunctions.Add(fn); }
  bool RemoveFrameFunction(FRAME_FN fn);
  bool RemovePostFrameFunction(FRAME_FN fn);
  void RunFrameFunctions();
  void RunPostFrameFunctions();

  // Callable lists run by the frame body
  gsCALLBACK_LIST beforeUpdate, afterGraph, processFrame, suspendedFrame;

  // Active objects
  void RegisterActiveObject(gsFRAME_OBJECT *object, bool front);
  int32_t ActiveObjectCount() const { return activeObjects.Length(); }
  // False (logged) when the deferred array is full.
  bool StopObject(gsFRAME_OBJECT *object);
  void StopObjectNow(gsFRAME_OBJECT *object);
  void StopAllActiveObjects();
  // False (logged) when the deferred array is full.
  bool ActivateOperation(gsACTIVATABLE_OP *op);
  int32_t RunningOperationCount() const { return runningOps.Length(); }

  // The frame's passes
  void ProcessDeferred();
  void RemoveStopped();

  int32_t FrameCounter() const { return frameCounter; }
  void StepFrameCounter() { ++frameCounter; }
  // Back to an empty hub (tests; the process keeps one for its whole run).
  void Reset();

private:
  dsARRAY<FRAME_FN> frameFunctions;
  dsARRAY<FRAME_FN> postFrameFunctions;
  dsARRAY<gsFRAME_OBJECT *> activeObjects;
  dsARRAY<gsACTIVATABLE_OP *> runningOps;
  int32_t frameCounter = 0;
  bool removalsPending = false;
  gsFRAME_OBJECT *deferredStops[kDeferredCapacity] = {};
  std::atomic<int32_t> deferredStopCount{0};
  gsACTIVATABLE_OP *deferredActivations[kDeferredCapacity] = {};
  std::atomic<int32_t> deferredActivationCount{0};
};

gsFRAME_HUB &gsGetFrameHub();
inline int32_t gsGetFrameCounter() { return gsGetFrameHub().FrameCounter(); }
