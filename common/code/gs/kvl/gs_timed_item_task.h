// A parallel frame task that runs one callback over a changing list of
// registered items, split over the worker sub-tasks. With balancing on it
// times every item and sizes each sub-task's run of consecutive items by
// those costs, so expensive items run alone and cheap ones are grouped.
// Items are added and removed from any thread; the changes queue under a lock
// and apply when the task prepares its next run.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_parallel_task.h"

// One registered item: its cost in ms (-1: not measured yet) and the number
// of consecutive items, starting with it, that one sub-task takes.
struct gsTIMED_ITEM {
  void *item;
  float cost;
  int32_t batch;
};

// Sorts the items (not measured first, then by cost, dearest first) and sizes
// their batches: a sub-task's run grows from the cheapest end until it holds
// the maximum or its cost outweighs its share of the work seen so far.
void gsTimedItemsRebalance(dsARRAY<gsTIMED_ITEM> &items, int32_t maxPerSubTask, int32_t subTaskCount);
// The new cost from the old one and a measurement: the first measurement is
// taken as is, falls are followed slowly and rises quickly; measurements
// above 50 ms (a stall, not the item) leave the cost alone.
float gsTimedItemCost(float oldCost, float measuredMs);

/*
 * gsTIMED_ITEM_TASK
 *
 * The item list changes only in Prepare (queued changes) or under the lock
 * (immediate changes); sub-tasks run between two Prepares and write only the
 * cost of the item they run.
 */
class gsTIMED_ITEM_TASK : public gsPARALLEL_TASK {
public:
  typedef void (*ITEM_FN)(void *item, int32_t index);

  gsTIMED_ITEM_TASK(const char *name, int32_t workerCount, int32_t maxItemsPerSubTask, ITEM_FN callback);
  ~gsTIMED_ITEM_TASK() override;

  // gsPARALLEL_TASK
  const char *TypeName() const override { return "SingleUpdate"; }
  int32_t ItemCount() const override { return items.Length(); }
  void RunItem(int32_t index) override;
  int32_t ItemsPerSubTask(int32_t startIndex) const override;

  // Before a run, on the thread that prepares it: the counters reset, the
  // queued changes applied, the batches rebalanced when balancing is on.
  virtual void Prepare();

  // Queued (applied by the next Prepare) or immediate, from any thread.
  void Add(void *item, bool immediate);
  void Remove(void *item, bool immediate);

  void SetBalancing(bool on) { balancing.store(on); }
  bool IsBalancing() const { return balancing.load(); }
  const char *GetName() const { return name; }
  const dsARRAY<gsTIMED_ITEM> &GetItems() const { return items; }

protected:
  // Told of every item that joins or leaves the list.
  virtual void OnItemRemoved(void *) {}
  virtual void OnItemAdded(void *) {}

private:
  struct PENDING {
    void *item;
    bool add;
  };
  void RemoveNow(void *item);

  const char *name;
  dsARRAY<gsTIMED_ITEM> items;
  dsARRAY<PENDING> pending;
  osCRITICAL_SECTION lock;
  int32_t pendingAdds = 0;
  std::atomic<bool> balancing{false};
  ITEM_FN callback;
};
