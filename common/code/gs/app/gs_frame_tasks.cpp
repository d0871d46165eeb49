// Frame task lists and the frame hub's deferred passes.
#include "gs/app/gs_frame_tasks.h"

#include "common/ap/log/ap_log.h"

static const char kChannel[] = "engine/frame";

dsARRAY<gsFRAME_TASK *> &gsGlobalFrameTasks() {
  static dsARRAY<gsFRAME_TASK *> list;
  return list;
}

dsARRAY<gsFRAME_TASK *> &gsPerFrameTasks() {
  static dsARRAY<gsFRAME_TASK *> list;
  return list;
}

static bool RemoveFrom(dsARRAY<gsFRAME_TASK *> &list, gsFRAME_TASK *task) {
  for (int32_t i = 0; i < list.Length(); ++i) {
    if (list[i] != task) continue;
    list.RemoveAt(i);
    return true;
  }
  return false;
}

gsFRAME_TASK::gsFRAME_TASK(const char *taskName, bool worker, bool isPerFrame)
    : threadKind(worker ? GS_TASK_UPDATE : GS_TASK_NONE), name(taskName ? taskName : ""), perFrame(isPerFrame) {
  gsGlobalFrameTasks().Add(this);
  if (perFrame) gsPerFrameTasks().Add(this);
}

gsFRAME_TASK::~gsFRAME_TASK() {
  RemoveFrom(gsGlobalFrameTasks(), this);
  if (perFrame) RemoveFrom(gsPerFrameTasks(), this);
}

void gsFRAME_TASK::SetPriority(uint8_t level) {
  apASYNC_OP::SetPriority(level);
  dsARRAY<gsFRAME_TASK *> &list = gsGlobalFrameTasks();
  RemoveFrom(list, this);
  if (level != 0) list.Insert(0, this);
  else list.Add(this);
}

// ---------------------------------------------------------------------------
// Frame hub
// ---------------------------------------------------------------------------

gsFRAME_HUB &gsGetFrameHub() {
  static gsFRAME_HUB *hub = new gsFRAME_HUB();  // large fixed arrays: never on a stack
  return *hub;
}

template <class T>
static bool RemoveValue(dsARRAY<T> &list, T value) {
  for (int32_t i = 0; i < list.Length(); ++i) {
    if (list[i] != value) continue;
    list.RemoveAt(i);
    return true;
  }
  return false;
}

bool gsFRAME_HUB::RemoveFrameFunction(FRAME_FN fn) { return RemoveValue(frameFunctions, fn); }
bool gsFRAME_HUB::RemovePostFrameFunction(FRAME_FN fn) { return RemoveValue(postFrameFunctions, fn); }

void gsFRAME_HUB::RunFrameFunctions() {
  for (int32_t i = 0; i < frameFunctions.Length(); ++i) frameFunctions[i]();
}

void gsFRAME_HUB::RunPostFrameFunctions() {
  for (int32_t i = 0; i < postFrameFunctions.Length(); ++i) postFrameFunctions[i]();
}

void gsFRAME_HUB::RegisterActiveObject(gsFRAME_OBJECT *object, bool front) {
  if (!object) return;
  object->frameFlags |= gsFRAME_OBJECT::REGISTERED;
  if (front) activeObjects.Insert(0, object);
  else activeObjects.Add(object);
}

void gsFRAME_HUB::StopObjectNow(gsFRAME_OBJECT *object) {
  if (!object) return;
  const uint32_t f = object->frameFlags;
  if ((f & (gsFRAME_OBJECT::STOPPED | gsFRAME_OBJECT::STOPPING)) || !(f & gsFRAME_OBJECT::REGISTERED)) return;
  object->frameFlags |= gsFRAME_OBJECT::STOPPING;
  object->Stop();
  object->frameFlags |= gsFRAME_OBJECT::STOPPED | gsFRAME_OBJECT::STOP_REQUESTED;
  removalsPending = true;
}

bool gsFRAME_HUB::StopObject(gsFRAME_OBJECT *object) {
  if (!object || (object->frameFlags & gsFRAME_OBJECT::STOP_REQUESTED)) return true;
  if (!gsTestAppState(GS_STA_LEVEL_LOADED)) {
    StopObjectNow(object);
    return true;
  }
  const int32_t index = deferredStopCount.fetch_add(1, std::memory_order_acq_rel);
  if (index >= kDeferredCapacity) {
    deferredStopCount.fetch_sub(1, std::memory_order_acq_rel);
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Stop request refused: more than %d stop requests in one frame",
          kDeferredCapacity);
    return false;
  }
  deferredStops[index] = object;
  object->frameFlags |= gsFRAME_OBJECT::STOP_REQUESTED;
  return true;
}

bool gsFRAME_HUB::ActivateOperation(gsACTIVATABLE_OP *op) {
  if (!op || (op->activeFlags & gsACTIVATABLE_OP::ACTIVE)) return true;
  const int32_t index = deferredActivationCount.fetch_add(1, std::memory_order_acq_rel);
  if (index >= kDeferredCapacity) {
    deferredActivationCount.fetch_sub(1, std::memory_order_acq_rel);
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Activation refused: more than %d activations in one frame",
          kDeferredCapacity);
    return false;
  }
  deferredActivations[index] = op;
  op->activeFlags |= gsACTIVATABLE_OP::ACTIVE;
  op->Activate();
  return true;
}

void gsFRAME_HUB::ProcessDeferred() {
  const int32_t stops = deferredStopCount.load(std::memory_order_acquire);
  for (int32_t i = 0; i < stops && i < kDeferredCapacity; ++i) {
    StopObjectNow(deferredStops[i]);
  }
  deferredStopCount.store(0, std::memory_order_release);

  const int32_t activations = deferredActivationCount.load(std::memory_order_acquire);
  for (int32_t i = 0; i < activations && i < kDeferredCapacity; ++i) {
    gsACTIVATABLE_OP *op = deferredActivations[i];
    if (op->activeFlags & gsACTIVATABLE_OP::STOP_REQUESTED) {
      op->activeFlags &= ~(gsACTIVATABLE_OP::STOP_REQUESTED | gsACTIVATABLE_OP::ACTIVE);
      op->Deactivated();
    } else {
      runningOps.Add(op);
    }
  }
  deferredActivationCount.store(0, std::memory_order_release);

  for (int32_t i = runningOps.Length() - 1; i >= 0; --i) {
    gsACTIVATABLE_OP *op = runningOps[i];
    if (!(op->activeFlags & gsACTIVATABLE_OP::STOP_REQUESTED)) continue;
    runningOps.RemoveAt(i);
    op->activeFlags &= ~(gsACTIVATABLE_OP::STOP_REQUESTED | gsACTIVATABLE_OP::ACTIVE);
    op->Deactivated();
  }
}

void gsFRAME_HUB::RemoveStopped() {
  if (!removalsPending) return;
  for (int32_t i = activeObjects.Length() - 1; i >= 0; --i) {
    gsFRAME_OBJECT *object = activeObjects[i];
    if (!(object->frameFlags & gsFRAME_OBJECT::STOPPING)) continue;
    activeObjects.RemoveAt(i);
    object->frameFlags &= ~gsFRAME_OBJECT::REGISTERED;
    object->OnRemoved(true);
  }
  removalsPending = false;
}

void gsFRAME_HUB::StopAllActiveObjects() {
  for (int32_t i = 0; i < activeObjects.Length(); ++i) StopObjectNow(activeObjects[i]);
  RemoveStopped();
}

void gsFRAME_HUB::Reset() {
  frameFunctions.Clear();
  postFrameFunctions.Clear();
  beforeUpdate.Clear();
  afterGraph.Clear();
  processFrame.Clear();
  suspendedFrame.Clear();
  activeObjects.Clear();
  runningOps.Clear();
  frameCounter = 0;
  removalsPending = false;
  deferredStopCount.store(0);
  deferredActivationCount.store(0);
}
