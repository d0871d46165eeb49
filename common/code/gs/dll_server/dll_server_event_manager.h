// Named events between the game's scripts and the in-process server's
// scripts. Each side owns one manager; the server's start links the two as
// peers. Sending hands the event to the peer, which queues it under its lock
// on the sender's thread; the owning side's post-frame step hands the queue to
// the manager's script object.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"

class kvlOBJECT;

struct dllSERVER_EVENT {
  dsSTRING name;
  dsARRAY<dsSTRING> args;
};

/*
 * dllSERVER_EVENT_MANAGER
 *
 * Reference-counted: the side's own reference plus one per script object
 * holding it. The peer pointer is not counted: a manager unlinks itself (and
 * its peer) before it goes. Link, Unlink and Receive are virtual because the
 * peer may live in the other copy of the engine: calling through the table
 * runs the peer's own code, so the queued copies come from the peer's heap.
 */
class dllSERVER_EVENT_MANAGER {
public:
  dllSERVER_EVENT_MANAGER();

  // Links both ways; nothing when a peer is already set.
  virtual void Link(dllSERVER_EVENT_MANAGER *peer);
  // Unlinks both ways; nothing without a peer.
  virtual void Unlink();
  // Queues a copy of the event (any thread).
  virtual void Receive(dsSTRING_REF name, const dsARRAY<dsSTRING> &args);

  void AddRef();
  // Deletes the manager when the last reference goes.
  void Release();

  // Sends an event to the peer; without one it is logged and dropped.
  void Send(dsSTRING_REF name, const dsARRAY<dsSTRING> &args);
  // Raises every event received since the last dispatch, in order, on the
  // script object (main thread of the owning side).
  void DispatchEvents();
  // Moves the queue into out (emptying the queue); for callers that consume
  // events natively.
  void TakeEvents(dsARRAY<dllSERVER_EVENT> &out);

  dllSERVER_EVENT_MANAGER *Peer() const { return peer; }
  int32_t RefCount() const { return refCount.load(std::memory_order_acquire); }
  // The script object that receives this manager's events.
  void SetScriptObject(kvlOBJECT *object);
  kvlOBJECT *GetScriptObject() const;

protected:
  // Unlinks, then frees the queue. Only Release deletes.
  virtual ~dllSERVER_EVENT_MANAGER();

private:
  std::atomic<int32_t> refCount{1};
  dsWEAK_PTR<kvlOBJECT> scriptObject;
  dllSERVER_EVENT_MANAGER *peer = nullptr;
  dsARRAY<dllSERVER_EVENT> queue;
  osCRITICAL_SECTION lock;
};

// The side's manager, made on first use (one reference kept by the side).
dllSERVER_EVENT_MANAGER *dllServerGetEventManager();
// The side's manager when it exists, else null (never creates one).
dllSERVER_EVENT_MANAGER *dllServerFindEventManager();
// Unlinks the side's manager and drops the side's reference.
void dllServerReleaseEventManager();
// The post-frame step: dispatches the side's manager, when there is one.
void dllServerDispatchEvents();

// How a queued event reaches a script object; installed by the script
// binding. Without it (or without a live object) events are skipped.
typedef bool (*dllSERVER_RAISE_EVENT_FN)(kvlOBJECT *object, const dllSERVER_EVENT &event);
void dllServerSetEventRaiser(dllSERVER_RAISE_EVENT_FN fn);
