// The start-up barrier over the engine's worker job manager.
#include "gs/startup/gs_startup_tasks.h"

#include <atomic>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/log/ap_log.h"

namespace {
// Completes once every task made its prerequisite has completed.
class STARTUP_BARRIER final : public apASYNC_OP {
public:
  void Run() override {}
};

STARTUP_BARRIER &Barrier() {
  static STARTUP_BARRIER *barrier = new STARTUP_BARRIER;  // lives as long as the process
  return *barrier;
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

void gsWaitStartupTasks() {
  apJOB_MANAGER *m = g_manager.load();
  if (!m) return;
  STARTUP_BARRIER &b = Barrier();
  b.GetEvent();
  apASYNC_OP::Submit(m, &b);
  b.Wait();
  b.Reset();
}
