// The server event managers: linking, queueing and the per-frame dispatch.
#include "gs/dll_server/dll_server_event_manager.h"

#include <utility>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_object.h"

static const char kChannel[] = "dll_server/events";

static dllSERVER_EVENT_MANAGER *g_manager = nullptr;
// Reused from frame to frame so that a dispatch allocates nothing for the
// array itself.
static dsARRAY<dllSERVER_EVENT> g_dispatchBuffer;
static dllSERVER_RAISE_EVENT_FN g_raise = nullptr;

dllSERVER_EVENT_MANAGER::dllSERVER_EVENT_MANAGER() { osInitCriticalSection(&lock); }

dllSERVER_EVENT_MANAGER::~dllSERVER_EVENT_MANAGER() {
  Unlink();
  osDeleteCriticalSection(&lock);
  queue.Free();
}

void dllSERVER_EVENT_MANAGER::Link(dllSERVER_EVENT_MANAGER *other) {
  if (peer || !other || other == this) return;
  peer = other;
  other->Link(this);
}

void dllSERVER_EVENT_MANAGER::Unlink() {
  if (!peer) return;
  dllSERVER_EVENT_MANAGER *other = peer;
  peer = nullptr;
  other->Unlink();
}

void dllSERVER_EVENT_MANAGER::Receive(dsSTRING_REF name, const dsARRAY<dsSTRING> &args) {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Received event '%s'", name.CStr());
  dllSERVER_EVENT event;
  event.name = dsSTRING(name);
  event.args.Reserve(args.Length());
  for (const dsSTRING &arg : args) event.args.Add(dsSTRING(arg.CStr()));
  osEnterCriticalSection(&lock);
  queue.Add(std::move(event));
  osLeaveCriticalSection(&lock);
}

void dllSERVER_EVENT_MANAGER::SetScriptObject(kvlOBJECT *object) { scriptObject.Set(object); }

kvlOBJECT *dllSERVER_EVENT_MANAGER::GetScriptObject() const { return scriptObject.Get(); }

void dllSERVER_EVENT_MANAGER::AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

void dllSERVER_EVENT_MANAGER::Release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void dllSERVER_EVENT_MANAGER::Send(dsSTRING_REF name, const dsARRAY<dsSTRING> &args) {
  apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Send event '%s'", name.CStr());
  if (peer) peer->Receive(name, args);
}

void dllSERVER_EVENT_MANAGER::TakeEvents(dsARRAY<dllSERVER_EVENT> &out) {
  osEnterCriticalSection(&lock);
  std::swap(queue, out);
  osLeaveCriticalSection(&lock);
}

void dllSERVER_EVENT_MANAGER::DispatchEvents() {
  // Only the exchange holds the lock: a handler may send, even back to the
  // sender, and what arrives meanwhile waits for the next frame.
  dsARRAY<dllSERVER_EVENT> events;
  std::swap(events, g_dispatchBuffer);
  events.Clear();
  TakeEvents(events);
  for (const dllSERVER_EVENT &event : events) {
    kvlOBJECT *object = scriptObject.Get();
    if (!object || !g_raise || !g_raise(object, event))
      apLOG(apLOG_LEVEL_WARNING, kChannel, "Skip event '%s', no kvl object for event manager", event.name.CStr());
  }
  events.Clear();
  std::swap(events, g_dispatchBuffer);
}

dllSERVER_EVENT_MANAGER *dllServerGetEventManager() {
  if (!g_manager) g_manager = new dllSERVER_EVENT_MANAGER();
  return g_manager;
}

dllSERVER_EVENT_MANAGER *dllServerFindEventManager() { return g_manager; }

void dllServerReleaseEventManager() {
  dllSERVER_EVENT_MANAGER *manager = g_manager;
  g_manager = nullptr;
  if (!manager) return;
  // A script object may keep the manager alive past this point, but the
  // peer may be about to be unloaded: never leave it linked.
  manager->Unlink();
  manager->Release();
  g_dispatchBuffer.Free();
}

void dllServerDispatchEvents() {
  if (g_manager) g_manager->DispatchEvents();
}

void dllServerSetEventRaiser(dllSERVER_RAISE_EVENT_FN fn) { g_raise = fn; }
