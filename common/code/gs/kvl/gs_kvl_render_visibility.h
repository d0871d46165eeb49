// Render visibility listeners: scripts ask a RenderVisibility object to watch
// a piece of geometry and hear its OnChanged event whenever the renderer
// starts or stops seeing it. A manager checks every listener once per frame
// on the engine workers and hands the changes to the script thread as
// deferred calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_single_update_task.h"
#include "common/ds/ds_weak_ref.h"
#include "gs/scene/scn_inst.h"
#include "kvl/runtime/kvl_object.h"

class apASYNC_OP;
class dsDEFERRED_CALL_QUEUE;
class kvlCLASS;

constexpr uint32_t gsKVL_RENDER_VISIBILITY_CLASS_HASH = kvlNameHash("RenderVisibility");  // 0x460B36D7
// Its members: Listen (geometry) and the last reported state (bool), known
// to scripts by these keys.
constexpr uint32_t gsKVL_RENDER_VISIBILITY_LISTEN_HASH = kvlNameHash("Listen");  // 0xEF8EE4EE
constexpr uint32_t gsKVL_RENDER_VISIBILITY_VISIBLE_HASH = 0x2b7f07a0u;

/*
  What the listeners need of the renderer's visibility system: its frame
  number. The renderer installs it at start-up; a dedicated server has
  none, and then no manager is made.
*/
class gsRENDER_VISIBILITY_SYSTEM {
public:
  virtual ~gsRENDER_VISIBILITY_SYSTEM() = default;
  virtual int32_t CurrentFrame() const = 0;
};
void gsSetRenderVisibilitySystem(gsRENDER_VISIBILITY_SYSTEM *system);
gsRENDER_VISIBILITY_SYSTEM *gsGetRenderVisibilitySystem();

// An instance counts as visible when the renderer drew it in one of the
// last three visibility frames.
bool gsKvlInstanceVisible(const scnINST &instance, int32_t currentFrame);

// The scene instance of a live geometry prop object (the prop layer
// installs the reader); null for anything else.
typedef scnINST *(*gsKVL_GEOM_INSTANCE_FN)(const kvlOBJ_REF &geometry);
void gsKvlSetGeomInstanceReader(gsKVL_GEOM_INSTANCE_FN reader);

// The frame task the checks wait for (this frame's scene positions); none
// until the scene hierarchy installs it.
void gsKvlSetVisibilitySceneTask(apASYNC_OP *task);

/*
  gsKVL_VISIBILITY_LISTENER: one listener record. Counted: the script
  object's holder owns one count and the manager one from the add request
  until it has applied the removal, so a record destroyed by its script
  object stays valid until the manager has let it go. The lock guards the
  watched instance and the visible flag between Listen on the script thread
  and the check on a worker.
*/
class gsKVL_VISIBILITY_LISTENER {
public:
  gsKVL_VISIBILITY_LISTENER();
  gsKVL_VISIBILITY_LISTENER(const gsKVL_VISIBILITY_LISTENER &) = delete;
  gsKVL_VISIBILITY_LISTENER &operator=(const gsKVL_VISIBILITY_LISTENER &) = delete;

  void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Watches the instance (none: watches nothing); the flag reads false.
  void Listen(scnINST *instance);
  bool IsVisible();
  // The per-frame check (worker threads).
  void Check();

  // The script object the event is raised on (script thread, once).
  void SetOwner(kvlOBJECT *object);

private:
  ~gsKVL_VISIBILITY_LISTENER();

  std::atomic<int32_t> count{1};
  osCRITICAL_SECTION lock;
  dsWEAK_PTR<kvlOBJECT> owner;
  dsWEAK_PTR<scnINST> instance;
  bool visible = false;
};

/*
  gsKVL_RENDER_VISIBILITY: the manager. Add and remove requests queue under
  the task's lock and take effect when the frame prepares it; the checks run
  as the task's items.
*/
class gsKVL_RENDER_VISIBILITY : public gsSINGLE_UPDATE_TASK<gsKVL_VISIBILITY_LISTENER> {
public:
  gsKVL_RENDER_VISIBILITY(gsRENDER_VISIBILITY_SYSTEM &system, dsDEFERRED_CALL_QUEUE &queue, int32_t workers);
  ~gsKVL_RENDER_VISIBILITY() override;

  // Queues the request; the frame's prepare step applies it (ApplyPending,
  // which tests and tools may also call before RunSubTasks).
  void Request(gsKVL_VISIBILITY_LISTENER *listener, bool add);

  gsRENDER_VISIBILITY_SYSTEM &system;
  dsDEFERRED_CALL_QUEUE &queue;
  // The event's member index in the bound class; -1 when the class does not
  // declare it.
  int32_t eventIndex = -1;

protected:
  void OnRemoved(gsKVL_VISIBILITY_LISTENER *listener) override { listener->Release(); }
};

// The manager, null when there is none.
gsKVL_RENDER_VISIBILITY *gsKvlRenderVisibility();

// The native part of a RenderVisibility object.
class gsKVL_RENDER_VISIBILITY_HOST : public kvlNATIVE_HOST {
public:
  gsKVL_RENDER_VISIBILITY_HOST();
  ~gsKVL_RENDER_VISIBILITY_HOST() override;
  gsKVL_VISIBILITY_LISTENER *record;
};

// The start-up step: makes the manager when a visibility system is
// installed (its events go to queue, by default the script system's posted
// calls) and registers the class; always true with a script system. Done
// undoes both.
bool gsKvlRenderVisibilityInit(dsDEFERRED_CALL_QUEUE *queue = nullptr);
void gsKvlRenderVisibilityDone();
dsWEAK_PTR<kvlCLASS> &gsKvlRenderVisibilityClass();
