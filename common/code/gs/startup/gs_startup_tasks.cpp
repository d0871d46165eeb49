// The start-up barrier over the engine's worker job manager.
#include "gs/startup/gs_startup_tasks.h"

#include <atomic>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_event.h"
#include "common/ap/log/ap_log.h"

namespace {
// Completes once every task made its prerequisite has completed.
class STARTUP_BARRIER final : public apASYNC_OP {
public:
  void Run() override {}
};

// The barrier of the current round. Barriers live as long as the process: a
// round that timed out leaves its barrier to the tasks that still point at it.
STARTUP_BARRIER *g_barrier = nullptr;

STARTUP_BARRIER &Barrier() {
  if (!g_barrier) g_barrier = new STARTUP_BARRIER;
  return *g_barrier;
}

std::atomic<apJOB_MANAGER *> g_manager{nullptr};
}  // namespace

void gsSetStartupJobManager(apJOB_MANAGER *engJobMng) { g_manager.store(engJobMng); }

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
  STARTUP_BARRIER &b = Barrier();
  osEVENT *done = b.GetEvent();
  apASYNC_OP::Submit(m, &b);
  if (!done->Wait(timeoutMs)) {
    apLOG(apLOG_LEVEL_ERROR, "engine/startup",
          "Start-up tasks still running after %d ms: start-up goes on without waiting for them", timeoutMs);
    g_barrier = nullptr;
    return false;
  }
  b.Wait();
  b.Reset();
  return true;
}
