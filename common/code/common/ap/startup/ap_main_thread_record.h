// The main-thread record (the objects registered for release at teardown),
// the platform shutdown, and the last step of the teardown list.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

// An object released at teardown: told to shut down, then deleted.
class apTEARDOWN_OBJECT {
public:
  virtual ~apTEARDOWN_OBJECT() = default;
  virtual void Shutdown() = 0;
};

struct apMAIN_THREAD_RECORD {
  uint32_t threadId;
  dsARRAY<apTEARDOWN_OBJECT *> objects;
};

// The record, created on first use with the calling thread's id.
apMAIN_THREAD_RECORD *apGetMainThreadRecord();
void apRegisterTeardownObject(apTEARDOWN_OBJECT *object);
// Releases the objects from the last registered to the first, then the record.
void apReleaseMainThreadRecord();
// Releases the platform objects made at start-up (the spike monitor, the
// trace output) and ends the platform; true.
bool apShutdown();
// The last step of the teardown list.
bool apTeardownLastStep();
