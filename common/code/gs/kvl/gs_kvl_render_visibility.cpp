// The render visibility manager, its listener records, the per-frame wiring
// and the RenderVisibility script class.
#include "gs/kvl/gs_kvl_render_visibility.h"

#include <iterator>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_deferred_call.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_parallel_frame_task.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

gsRENDER_VISIBILITY_SYSTEM *g_system = nullptr;
gsKVL_GEOM_INSTANCE_FN g_geomInstance = nullptr;
apASYNC_OP *g_sceneTask = nullptr;
gsKVL_RENDER_VISIBILITY *g_manager = nullptr;

// The event's name hash; scripts declare the event as OnChanged(visible : bool).
constexpr uint32_t kOnChangedHash = kvlNameHash("OnChanged");  // 0x0D180BE3

/*
  The deferred event: posted from a worker with one share on the owner's
  weak proxy, so the executor on the script thread finds the object or
  learns that it is gone; the worker never reads the object itself.
*/
void PostChanged(dsDEFERRED_CALL_QUEUE &queue, const dsWEAK_REF *owner, int32_t eventIndex, bool visible) {
  dsWEAK_REF *share = const_cast<dsWEAK_REF *>(owner);
  if (share) dsWeakRefAddShare(share);
  dsDEFERRED_CALL_WRITER w;
  queue.BeginCall(w, [](dsDEFERRED_CALL_READER &r, int32_t) {
    dsWEAK_REF *proxy = nullptr;
    int32_t index = -1;
    uint8_t flag = 0;
    if (!r.ReadValue(proxy) || !r.ReadValue(index) || !r.ReadValue(flag)) return;
    kvlOBJECT *object = proxy ? static_cast<kvlOBJECT *>(proxy->object) : nullptr;
    if (object && !object->IsDisposed() && index >= 0) {
      const kvlOBJ_REF held = kvlObjRefMake(object);
      kvlVAL arg;
      arg.SetBool(flag != 0);
      object->RaiseEvent(index, 1, &arg);
    }
    if (proxy) dsWeakRefReleaseShare(proxy);
  });
  w.WriteValue(share);
  w.WriteValue(eventIndex);
  w.WriteValue(uint8_t(visible ? 1 : 0));
  w.End();
}

/*
  The manager's place in the frame: the prepare task applies the requests
  while the frame wires its tasks (no check runs then) and makes the checks
  wait for the scene task; the sub-tasks run the checks on the workers.
*/
class PREPARE_TASK : public gsFRAME_TASK {
public:
  PREPARE_TASK(gsKVL_RENDER_VISIBILITY &manager, gsPARALLEL_FRAME_TASK &checks)
      : gsFRAME_TASK("gsKvlRenderVisibility", false, true), manager(manager), checks(checks) {
    SetNone();  // wiring only: nothing to run
  }
  void ResetForFrame() override {
    manager.ApplyPending();
    if (g_sceneTask) checks.RunAllAfter(g_sceneTask);
  }

private:
  gsKVL_RENDER_VISIBILITY &manager;
  gsPARALLEL_FRAME_TASK &checks;
};

gsPARALLEL_FRAME_TASK *g_checks = nullptr;
PREPARE_TASK *g_prepare = nullptr;

}  // namespace

void gsSetRenderVisibilitySystem(gsRENDER_VISIBILITY_SYSTEM *system) { g_system = system; }
gsRENDER_VISIBILITY_SYSTEM *gsGetRenderVisibilitySystem() { return g_system; }
void gsKvlSetGeomInstanceReader(gsKVL_GEOM_INSTANCE_FN reader) { g_geomInstance = reader; }
void gsKvlSetVisibilitySceneTask(apASYNC_OP *task) { g_sceneTask = task; }
gsKVL_RENDER_VISIBILITY *gsKvlRenderVisibility() { return g_manager; }

bool gsKvlInstanceVisible(const scnINST &instance, int32_t currentFrame) {
  return instance.lastVisibleFrame.load(std::memory_order_relaxed) >= currentFrame - 2;
}

// ---------------------------------------------------------------------------
// Listener records
// ---------------------------------------------------------------------------

gsKVL_VISIBILITY_LISTENER::gsKVL_VISIBILITY_LISTENER() { osInitCriticalSection(&lock); }

gsKVL_VISIBILITY_LISTENER::~gsKVL_VISIBILITY_LISTENER() { osDeleteCriticalSection(&lock); }

void gsKVL_VISIBILITY_LISTENER::Release() {
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void gsKVL_VISIBILITY_LISTENER::Listen(scnINST *target) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  visible = false;
  instance.Set(target);
}

void gsKVL_VISIBILITY_LISTENER::SetOwner(kvlOBJECT *object) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  owner.Set(object);
}

bool gsKVL_VISIBILITY_LISTENER::IsVisible() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  return visible;
}

void gsKVL_VISIBILITY_LISTENER::Check() {
  gsKVL_RENDER_VISIBILITY *manager = g_manager;
  if (!manager) return;
  osCRITICAL_SECTION_LOCK hold(&lock);
  const scnINST *watched = instance.Get();
  if (!watched) return;
  const bool now = gsKvlInstanceVisible(*watched, manager->system.CurrentFrame());
  if (now == visible) return;
  PostChanged(manager->queue, owner.Proxy(), manager->eventIndex, now);
  visible = now;
}

// ---------------------------------------------------------------------------
// The manager
// ---------------------------------------------------------------------------

gsKVL_RENDER_VISIBILITY::gsKVL_RENDER_VISIBILITY(gsRENDER_VISIBILITY_SYSTEM &visibility,
                                                 dsDEFERRED_CALL_QUEUE &calls, int32_t workers)
    : gsSINGLE_UPDATE_TASK(&gsKVL_VISIBILITY_LISTENER::Check, false, workers, 16),
      system(visibility),
      queue(calls) {}

gsKVL_RENDER_VISIBILITY::~gsKVL_RENDER_VISIBILITY() {
  // Queued additions join first so that every count the manager holds is
  // dropped once, through the removals below.
  ApplyPending();
  while (ItemCount() > 0) Remove(Object(ItemCount() - 1), true);
}

void gsKVL_RENDER_VISIBILITY::Request(gsKVL_VISIBILITY_LISTENER *listener, bool add) {
  if (add) {
    listener->AddRef();  // the manager's count, dropped when it applies the removal
    Add(listener, false);
  } else {
    Remove(listener, false);
  }
}

// ---------------------------------------------------------------------------
// The RenderVisibility class
// ---------------------------------------------------------------------------

gsKVL_RENDER_VISIBILITY_HOST::gsKVL_RENDER_VISIBILITY_HOST() : record(new gsKVL_VISIBILITY_LISTENER) {
  if (g_manager) g_manager->Request(record, true);
}

gsKVL_RENDER_VISIBILITY_HOST::~gsKVL_RENDER_VISIBILITY_HOST() {
  if (g_manager) g_manager->Request(record, false);
  record->Release();
}

dsWEAK_PTR<kvlCLASS> &gsKvlRenderVisibilityClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

gsKVL_RENDER_VISIBILITY_HOST *HostOf(kvlOBJECT *self) {
  return self && !self->IsDisposed() ? kvlGetNative<gsKVL_RENDER_VISIBILITY_HOST>(self) : nullptr;
}

bool ListenThunk(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  gsKVL_RENDER_VISIBILITY_HOST *host = HostOf(self);
  if (!host) return kvlReportNullHost(context, self);
  kvlClearNativeError();
  const kvlOBJ_REF geometry = args[0].GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(args[0].GetObject()) : kvlOBJ_REF();
  // A null or disposed geometry is not an error: the listener stops watching.
  host->record->Listen(!geometry.IsDead() && g_geomInstance ? g_geomInstance(geometry) : nullptr);
  return kvlGetNativeError().code != 0;
}

bool IsVisibleThunk(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  gsKVL_RENDER_VISIBILITY_HOST *host = HostOf(self);
  if (!host) return kvlReportNullHost(context, self);
  result->SetBool(host->record->IsVisible());
  return false;
}

// The geometry argument is a prop geometry object; its script class is not
// one this library binds, so any object is accepted and Listen itself
// ignores what has no scene instance.
const gsKVL_NATIVE kMembers[] = {
    {gsKVL_RENDER_VISIBILITY_LISTEN_HASH, ListenThunk, 1, "v:o"},
    {gsKVL_RENDER_VISIBILITY_VISIBLE_HASH, IsVisibleThunk, 0, "b"},
};

// The record learns its script object once the object exists.
bool ObjectCreated(kvlOBJECT *object) {
  if (gsKVL_RENDER_VISIBILITY_HOST *host = kvlGetNative<gsKVL_RENDER_VISIBILITY_HOST>(object))
    host->record->SetOwner(object);
  return false;
}

void BindRenderVisibility(kvlCLASS &cls) {
  gsKvlRenderVisibilityClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_RENDER_VISIBILITY_HOST>(cls);
  cls.SetCreateHook(ObjectCreated);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
  int32_t eventIndex = -1;
  cls.BindEvent(kOnChangedHash, &eventIndex);
  if (g_manager) g_manager->eventIndex = eventIndex;
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

}  // namespace

bool gsKvlRenderVisibilityInit(dsDEFERRED_CALL_QUEUE *queue) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "RenderVisibility can't be registered: the script system is not running");
    return false;
  }
  if (!queue) queue = kvlGetPostedCalls();
  if (g_system && queue && !g_manager) {
    const int32_t workers = gsEngineWorkerCount();
    g_manager = new gsKVL_RENDER_VISIBILITY(*g_system, *queue, workers > 0 ? workers : 1);
    g_checks = new gsPARALLEL_FRAME_TASK("gsKvlRenderVisibility", *g_manager, -1, true);
    g_checks->SetWorkerPhase(false);
    g_prepare = new PREPARE_TASK(*g_manager, *g_checks);
  }
  system->AddClassLoadedCallback(gsKVL_RENDER_VISIBILITY_CLASS_HASH, BindRenderVisibility);
  return true;
}

void gsKvlRenderVisibilityDone() {
  kvlGameUnbindClass(gsKVL_RENDER_VISIBILITY_CLASS_HASH, gsKvlRenderVisibilityClass());
  delete g_prepare;
  delete g_checks;
  g_prepare = nullptr;
  g_checks = nullptr;
  gsKVL_RENDER_VISIBILITY *manager = g_manager;
  g_manager = nullptr;
  delete manager;
}
