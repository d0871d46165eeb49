// The start-up barrier over the engine's worker job manager.
#include "gs/startup/gs_startup_tasks.h"

#include <atomic>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_event.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_array.h"

namespace {
// Completes once every task made its prerequisite has completed.
class STARTUP_BARRIER final : public apASYNC_OP {
public:
  void Run() override {}
};

// The barrier of the current round.
STARTUP_BARRIER *g_barrier = nullptr;
// Barriers of rounds that timed out: the late tasks still point at them, so
// they are freed only once done (or when the job manager goes, which waits
// for them).
dsARRAY<STARTUP_BARRIER *> *g_late = nullptr;

void ReclaimLate(bool wait) {
  if (!g_late) return;
  for (int32_t i = g_late->Length() - 1; i >= 0; --i) {
    STARTUP_BARRIER *b = (*g_late)[i];
    if (!wait && !b->IsDone()) continue;
    b->Wait();
    delete b;
    g_late->RemoveAtFast(i);
  }
}

STARTUP_BARRIER &Barrier() {
  if (!g_barrier) g_barrier = new STARTUP_BARRIER;
  return *g_barrier;
}

std::atomic<apJOB_MANAGER *> g_manager{nullptr};
}  // namespace

void gsSetStartupJobManager(apJOB_MANAGER *engJobMng) {
  // Late barriers of the old manager finish on it before it goes.
  ReclaimLate(true);
  g_manager.store(engJobMng);
}

bool gsAddStartupTask(apASYNC_OP *task) {
  apJOB_MANAGER *m = g_manager.load();
  if (!task) return false;
  if (!m) {
    apLOG(apLOG_LEVEL_ERROR, "engine/startup", "Start-up task added before the engine's job manager exists");
    return false;
  }
  task->Reset();
  // The barrier's pending count is guarded by the task's lock.
  apASYNC_OP::AddWaiter(&Barrier(), task);
  apASYNC_OP::Submit(m, task);
  return true;
}

bool gsWaitStartupTasks(int32_t timeoutMs) {
  apJOB_MANAGER *m = g_manager.load();
  if (!m) return true;
  ReclaimLate(false);
  STARTUP_BARRIER &b = Barrier();
  osEVENT *done = b.GetEvent();
  apASYNC_OP::Submit(m, &b);
  if (!done->Wait(timeoutMs)) {
    apLOG(apLOG_LEVEL_ERROR, "engine/startup",
          "Start-up tasks still running after %d ms: start-up goes on without waiting for them", timeoutMs);
    if (!g_late) g_late = new dsARRAY<STARTUP_BARRIER *>;  // lives as long as the process
    g_late->Add(g_barrier);
    g_barrier = nullptr;
    return false;
  }
  b.Wait();
  b.Reset();
  return true;
}
