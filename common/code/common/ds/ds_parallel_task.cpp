// Sub-task claiming and running for gsPARALLEL_TASK.
#include "common/ds/ds_parallel_task.h"

#include "platform/os/plat_os.h"

gsPARALLEL_TASK::gsPARALLEL_TASK(int32_t workers, int32_t maxItems)
    : workerCount(workers < 1 ? 1 : workers), maxItemsPerSubTask(maxItems < 1 ? 1 : maxItems), nextItem(0),
      itemsDone(0) {}

int32_t gsPARALLEL_TASK::ItemsPerSubTask(int32_t startIndex) const {
  const int32_t remaining = ItemCount() - startIndex;
  int32_t share = (remaining + workerCount - 1) / workerCount;
  if (share > maxItemsPerSubTask) share = maxItemsPerSubTask;
  return share < 1 ? 1 : share;
}

void gsPARALLEL_TASK::ResetCounters() {
  nextItem.store(0);
  itemsDone.store(0);
}

void gsPARALLEL_TASK::WorkerLoop() {
  const int32_t count = ItemCount();
  for (;;) {
    int32_t start = nextItem.load();
    int32_t n = 0;
    do {
      if (start >= count) return;
      n = ItemsPerSubTask(start);
      if (n < 1) n = 1;
      if (n > count - start) n = count - start;
    } while (!nextItem.compare_exchange_weak(start, start + n));
    for (int32_t i = start; i < start + n; ++i) RunItem(i);
    itemsDone.fetch_add(n);
  }
}

void *gsPARALLEL_TASK::WorkerEntry(void *task) {
  static_cast<gsPARALLEL_TASK *>(task)->WorkerLoop();
  return nullptr;
}

void gsPARALLEL_TASK::RunSubTasks() {
  ResetCounters();
  uint64_t threads[64];
  int32_t started = 0;
  for (int32_t w = 1; w < workerCount && w < 64; ++w)
    if (platThreadStart(&threads[started], WorkerEntry, this, 0, "")) ++started;
  // If a thread could not start, the workers that did (and this one) take its share.
  WorkerLoop();
  for (int32_t i = 0; i < started; ++i) platThreadJoin(threads[i]);
}
