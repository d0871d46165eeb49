// gsPARALLEL_TASK: a frame task whose items are spread over worker sub-tasks,
// each sub-task taking a run of consecutive items. This is the least the
// per-object update lists need of the frame task system: worker and batch
// limits, the items-per-sub-task rule, the progress counters and a way to run
// all sub-tasks to completion.
#pragma once

#include <atomic>
#include <cstdint>

/*
 * gsPARALLEL_TASK
 *
 * Sub-tasks claim runs of items by advancing a shared "next item" counter, so
 * a run's length may depend on where it starts (ItemsPerSubTask); a second
 * counter records the items finished.
 */
class gsPARALLEL_TASK {
public:
  gsPARALLEL_TASK(int32_t workerCount, int32_t maxItemsPerSubTask);
  virtual ~gsPARALLEL_TASK() = default;
  gsPARALLEL_TASK(const gsPARALLEL_TASK &) = delete;
  gsPARALLEL_TASK &operator=(const gsPARALLEL_TASK &) = delete;

  virtual const char *TypeName() const = 0;
  virtual int32_t ItemCount() const = 0;
  virtual void RunItem(int32_t index) = 0;
  // Items a sub-task starting at startIndex takes: by default an even share
  // of the remaining items per worker, between 1 and the maximum.
  virtual int32_t ItemsPerSubTask(int32_t startIndex) const;

  int32_t WorkerCount() const { return workerCount; }
  int32_t MaxItemsPerSubTask() const { return maxItemsPerSubTask; }

  // Clears the two progress counters before a frame's run.
  void ResetCounters();
  int32_t ItemsDone() const { return itemsDone.load(); }

  // Runs every item once: the calling thread is one worker and the others get
  // threads of their own; returns when all sub-tasks have finished.
  void RunSubTasks();
  // One sub-task's loop: claims runs of items until none remain. Any number
  // of threads may run it at once (the frame's sub-tasks on the engine
  // workers do); each item runs exactly once between two ResetCounters.
  void RunClaimLoop() { WorkerLoop(); }

private:
  static void *WorkerEntry(void *task);
  void WorkerLoop();

  int32_t workerCount;
  int32_t maxItemsPerSubTask;
  std::atomic<int32_t> nextItem;
  std::atomic<int32_t> itemsDone;
};
