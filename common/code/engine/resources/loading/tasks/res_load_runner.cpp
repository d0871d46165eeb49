// The scheduling loop of a load command list.
#include "engine/resources/loading/tasks/res_load_runner.h"

#include "engine/resources/loading/tasks/res_load_task.h"

namespace {

/*
  One run's bookkeeping. Everything runs on the calling thread; the tasks'
  flags are set from the completion worker and read here after the plan's
  event or at the next pass.
*/
struct RUNNER {
  resLOAD_PLAN &plan;
  dsARRAY<resLOAD_TASK *> queue;
  int32_t head = 0;
  dsARRAY<resLOAD_TASK *> waiting;
  int32_t inFlight = 0;
  int32_t finishedCount = 0;
  int32_t prefetchCursor = 0;

  explicit RUNNER(resLOAD_PLAN &p) : plan(p) {}

  void Enqueue(resLOAD_TASK *task) { queue.Add(task); }

  // Runs a ready task and releases the tasks that waited only for it.
  void RunTask(resLOAD_TASK *task) {
    task->Run();
    --inFlight;
    ++finishedCount;
    // Tasks made while it ran (sub-loads) belong to the plan from now on.
    for (resLOAD_TASK *dependent : task->dependents)
      if (dependent != task && dependent->pendingParents.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Enqueue(dependent);
  }

  bool TakeQueued() {
    bool progress = false;
    while (head < queue.Length() && inFlight < resLOAD_MAX_IN_FLIGHT) {
      resLOAD_TASK *task = queue[head++];
      task->taken = true;
      ++inFlight;
      progress = true;
      if (!task->IsReady() && !task->prepared) task->Prepare();
      // Preparing often finds the data at once (nothing to read, skipped).
      if (task->IsReady()) RunTask(task);
      else waiting.Add(task);
    }
    if (head == queue.Length()) {
      queue.Clear();
      head = 0;
    }
    return progress;
  }

  bool RunWaiting() {
    bool progress = false;
    for (int32_t i = 0; i < waiting.Length();) {
      resLOAD_TASK *task = waiting[i];
      if (task->IsReady()) {
        waiting.RemoveAtFast(i);
        RunTask(task);
        progress = true;
      } else {
        ++i;
      }
    }
    return progress;
  }

  // Starts the reads of the next tasks that are worth reading early.
  void Prefetch() {
    int32_t budget = resLOAD_MAX_IN_FLIGHT - inFlight;
    dsARRAY<resLOAD_TASK *> &tasks = plan.tasks;
    while (prefetchCursor < tasks.Length() && tasks[prefetchCursor]->taken) ++prefetchCursor;
    for (int32_t i = prefetchCursor; i < tasks.Length() && budget > 0; ++i) {
      resLOAD_TASK *task = tasks[i];
      if (task->taken) continue;
      --budget;
      if (!task->prepared && task->MayPrefetch() && !task->IsReady()) task->Prepare();
    }
  }
};

}  // namespace

int32_t resRunLoadCmdList(const resSERVICE_SET *services, const resLOAD_CMD_LIST &list,
                          resLOADING_ENVIRONMENT *environment, resLOAD_CALLBACKS *callbacks) {
  resLOAD_PLAN plan;
  plan.environment = environment;
  plan.callbacks = callbacks;
  resBuildLoadTasks(plan, list);
  RUNNER runner(plan);
  // Every task without parents starts the graph; a stored list may hold more
  // than one such root, and each must run.
  for (resLOAD_TASK *task : plan.tasks)
    if (task->pendingParents.load(std::memory_order_relaxed) == 0) {
      if (services) task->SetServices(*services);
      runner.Enqueue(task);
    }
  if (callbacks)
    for (const resLOAD_CALLBACKS::COUNT_LISTENER &l : callbacks->startListeners) l(plan.tasks.Length());

  while (runner.head < runner.queue.Length() || runner.waiting.Length() > 0) {
    bool progress = runner.TakeQueued();
    progress = runner.RunWaiting() || progress;
    runner.Prefetch();
    if (callbacks)
      for (const resLOAD_CALLBACKS::COUNT_LISTENER &l : callbacks->progressListeners) l(runner.finishedCount);
    // Only a pass that could do nothing waits: the tasks in flight are all
    // waiting for their data.
    if (!progress && runner.waiting.Length() > 0) plan.WaitSignal(resLOAD_WAIT_SLICE_MS);
  }
  return runner.finishedCount;
}
