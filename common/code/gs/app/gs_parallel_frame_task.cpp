// Sub-tasks of a parallel task in the frame graph.
#include "gs/app/gs_parallel_frame_task.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "gs/app/gs_job_managers.h"

gsPARALLEL_FRAME_TASK::gsPARALLEL_FRAME_TASK(const char *taskName, gsPARALLEL_TASK &parallel, int32_t count,
                                             bool isPerFrame)
    : name(taskName ? taskName : ""), task(parallel), perFrame(isPerFrame) {
  SetSubTaskCount(count);
}

gsPARALLEL_FRAME_TASK::~gsPARALLEL_FRAME_TASK() { Clear(); }

void gsPARALLEL_FRAME_TASK::Clear() {
  for (gsPARALLEL_SUBTASK *sub : subTasks) delete sub;
  subTasks.Clear();
}

void gsPARALLEL_FRAME_TASK::SetSubTaskCount(int32_t count) {
  if (count < 0) {
    const int32_t batch = apCfgVars::CONFIG_Threads_BatchTaskWorkersCount.Get();
    count = batch > 0 ? batch : gsEngineWorkerCount();
  }
  if (count == subTasks.Length()) return;
  Clear();
  for (int32_t i = 0; i < count; ++i) subTasks.Add(new gsPARALLEL_SUBTASK(name, task, i, perFrame));
}

void gsPARALLEL_FRAME_TASK::SetWorkerPhase(bool postUpdate) {
  for (gsPARALLEL_SUBTASK *sub : subTasks) sub->SetWorker(postUpdate);
}

void gsPARALLEL_FRAME_TASK::SetLatePhase() {
  for (gsPARALLEL_SUBTASK *sub : subTasks) sub->SetLatePhase();
}

void gsPARALLEL_FRAME_TASK::SetFirstOnMainThread() {
  if (!subTasks.IsEmpty()) subTasks[0]->SetMainThread();
}

void gsPARALLEL_FRAME_TASK::SetPriority(uint8_t level) {
  for (gsPARALLEL_SUBTASK *sub : subTasks) sub->SetPriority(level);
}

void gsPARALLEL_FRAME_TASK::RunAllAfter(apASYNC_OP *op) {
  for (gsPARALLEL_SUBTASK *sub : subTasks) apASYNC_OP::AddWaiter(sub, op);
}

void gsPARALLEL_FRAME_TASK::RunAfterAll(apASYNC_OP *op) {
  for (gsPARALLEL_SUBTASK *sub : subTasks) apASYNC_OP::AddWaiter(op, sub);
}
