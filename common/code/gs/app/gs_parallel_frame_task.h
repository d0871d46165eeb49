// A parallel task run by the frame: one frame sub-task per engine worker,
// each claiming runs of the task's items, so a loop over many items spreads
// over the engine workers inside the frame graph.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_parallel_task.h"
#include "gs/app/gs_frame_tasks.h"

class gsPARALLEL_SUBTASK : public gsFRAME_TASK {
public:
  gsPARALLEL_SUBTASK(const char *name, gsPARALLEL_TASK &task, int32_t index, bool perFrame)
      : gsFRAME_TASK(name, true, perFrame), task(task), index(index) {}
  void Run() override { task.RunClaimLoop(); }
  // The first sub-task starts the frame's claims afresh.
  void ResetForFrame() override {
    if (index == 0) task.ResetCounters();
  }

private:
  gsPARALLEL_TASK &task;
  int32_t index;
};

/*
 * gsPARALLEL_FRAME_TASK
 *
 * Owns the sub-tasks of one gsPARALLEL_TASK. The sub-task count -1 means
 * CONFIG.Threads.BatchTaskWorkersCount when that is set, else the engine
 * worker count (0 without engine workers: nothing runs).
 */
class gsPARALLEL_FRAME_TASK {
public:
  gsPARALLEL_FRAME_TASK(const char *name, gsPARALLEL_TASK &task, int32_t subTaskCount = -1, bool perFrame = false);
  ~gsPARALLEL_FRAME_TASK();
  gsPARALLEL_FRAME_TASK(const gsPARALLEL_FRAME_TASK &) = delete;
  gsPARALLEL_FRAME_TASK &operator=(const gsPARALLEL_FRAME_TASK &) = delete;

  void SetSubTaskCount(int32_t count);
  int32_t SubTaskCount() const { return subTasks.Length(); }
  gsPARALLEL_SUBTASK *SubTask(int32_t i) { return subTasks[i]; }

  // Phases
  void SetWorkerPhase(bool postUpdate);
  void SetLatePhase();
  void SetFirstOnMainThread();
  void SetPriority(uint8_t level);
  // Ordering, to be called from a ResetForFrame (waits are cleared each frame)
  void RunAllAfter(apASYNC_OP *op);  // every sub-task waits for op
  void RunAfterAll(apASYNC_OP *op);  // op waits for every sub-task

private:
  void Clear();
  const char *name;
  gsPARALLEL_TASK &task;
  bool perFrame;
  dsARRAY<gsPARALLEL_SUBTASK *> subTasks;
};
