// Main-thread record, platform shutdown and the last teardown step.
#include "common/ap/startup/ap_main_thread_record.h"

#include "common/ap/os/ap_process_env.h"
#include "common/ap/profiler/ap_profiler.h"
#include "common/ap/profiler/ap_spike.h"
#include "common/ap/threads/ap_thread.h"

namespace {
apMAIN_THREAD_RECORD *gRecord = nullptr;
}

apMAIN_THREAD_RECORD *apGetMainThreadRecord() {
  if (!gRecord) {
    gRecord = new apMAIN_THREAD_RECORD;
    gRecord->threadId = osGetCurrentThreadId();
  }
  return gRecord;
}

void apRegisterTeardownObject(apTEARDOWN_OBJECT *object) {
  if (object) apGetMainThreadRecord()->objects.Add(object);
}

void apReleaseMainThreadRecord() {
  if (!gRecord) return;
  for (int32_t i = gRecord->objects.Length() - 1; i >= 0; --i) {
    apTEARDOWN_OBJECT *object = gRecord->objects[i];
    object->Shutdown();
    delete object;
  }
  delete gRecord;
  gRecord = nullptr;
}

bool apShutdown() {
  apTraceShutdown();
  apSpikeDestroy();
  osPlatformShutdown();
  return true;
}

bool apTeardownLastStep() {
  apGetMainThreadRecord();
  apReleaseMainThreadRecord();
  return apShutdown();
}
