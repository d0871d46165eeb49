// Inside of the OS layer's handles, shared by the synchronisation and thread
// units of the application platform only. Nothing outside ap includes this.
#pragma once

#include "common/ap/threads/ap_sync.h"
#include "platform/os/plat_os.h"

// A mutex and condition variable that one or more events wait on. An event
// made alone owns its hub; the events of a group share the group's hub so that
// one wait can watch several of them.
struct osSYNC_HUB {
  platMUTEX mutex;
  platCONDITION cond;
};

enum : int32_t { osHANDLE_EVENT = 1, osHANDLE_THREAD = 2 };

struct osHANDLE_OBJECT {
  int32_t kind = 0;
  // Owners of this object: the handle holder, plus the running thread for a
  // thread handle. The last one to let go frees it.
  volatile int32_t refs = 1;

  // Events.
  osSYNC_HUB *hub = nullptr;
  bool ownsHub = false;
  bool manualReset = false;
  bool signalled = false;

  // Threads: the manual-reset event set when the routine has returned.
  osHANDLE done = nullptr;
  uint64_t nativeThread = 0;
  // Written by the starting thread and read by whoever sets its priority or
  // affinity, possibly before the thread has run: both through __atomic.
  uint32_t threadId = 0;
  int32_t priority = 0;  // the system priority last set, 0 normal
};

osHANDLE osCreateEventOnHub(osSYNC_HUB *hub, bool manualReset, bool initialState);
// Drops one owner; frees the object (and its hub or done event) at zero.
void osReleaseHandleObject(osHANDLE handle);
