// A parallel frame task that runs one update over a changing list of
// registered items, split over the worker sub-tasks. With balancing on it
// times every item and sizes each sub-task's run of consecutive items by
// those costs, so expensive items run alone and cheap ones are grouped.
// Items are added and removed from any thread; the changes queue under a lock
// and apply when the task is prepared for its next run.
//
// gsTIMED_ITEM_TASK is the one implementation, over untyped items and a plain
// callback; gsSINGLE_UPDATE_TASK<T> (ds_single_update_task.h) is its typed
// form that calls a member function of each object.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_parallel_task.h"

// One registered item: its smoothed cost in ms (-1: not measured yet) and the
// number of consecutive items, starting with it, that one sub-task takes.
struct gsTIMED_ITEM {
  void *item;
  float cost;
  int32_t batch;
};

// Sorts the items (not measured first, then by ascending cost) and sizes
// their batches: walking from the dearest end, a run grows towards the
// dearer items until it holds the maximum or outweighs its share of the work
// seen so far. The dearest items end up alone at the end and long runs of
// cheap ones go to one sub-task.
void gsTimedItemsRebalance(dsARRAY<gsTIMED_ITEM> &items, int32_t maxPerSubTask, int32_t subTaskCount);
// The new cost from the old one and a measurement: the first measurement is
// taken as is, falls are followed slowly and rises quickly; measurements
// above 50 ms (a stall, not the item) leave the cost alone.
float gsTimedItemCost(float oldCost, float measuredMs);

/*
 * gsTIMED_ITEM_TASK
 *
 * Holds plain pointers: an item must be removed before it dies. Add, Remove
 * and ApplyPending take the task's lock, so an immediate change never lands
 * in the middle of applying the queue. The list itself changes only there:
 * sub-tasks run between two ApplyPending calls, and the frame order keeps
 * immediate changes away from a run (queued ones are safe at any time). A
 * sub-task writes only the cost of the item it runs.
 */
class gsTIMED_ITEM_TASK : public gsPARALLEL_TASK {
public:
  // Called with the item and its index in the list.
  typedef void (*ITEM_FN)(void *item, int32_t index);

  gsTIMED_ITEM_TASK(const char *name, int32_t workerCount, int32_t maxItemsPerSubTask, ITEM_FN callback,
                    bool balancing = false);
  ~gsTIMED_ITEM_TASK() override;

  // gsPARALLEL_TASK
  const char *TypeName() const override { return "SingleUpdate"; }
  int32_t ItemCount() const override { return items.Length(); }
  void RunItem(int32_t index) override;
  int32_t ItemsPerSubTask(int32_t startIndex) const override;

  // Once per run, before the sub-tasks, on the thread that prepares it: the
  // counters reset, the queued changes applied in call order, the batches
  // rebalanced when balancing is on.
  void ApplyPending();

  // Queued (applied by the next ApplyPending) or immediate, from any thread.
  void Add(void *item, bool immediate);
  void Remove(void *item, bool immediate);

  void SetBalancing(bool on) { balancing.store(on); }
  bool IsBalancing() const { return balancing.load(); }
  const char *GetName() const { return name; }
  const dsARRAY<gsTIMED_ITEM> &GetItems() const { return items; }
  int32_t PendingCount() const { return pending.Length(); }

protected:
  // Runs the update of one item; the typed form calls its member function.
  virtual void UpdateItem(void *item, int32_t index);
  // Told of every item that joins or leaves the list, after the change.
  virtual void OnItemAdded(void *) {}
  virtual void OnItemRemoved(void *) {}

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
  std::atomic<bool> balancing;
  ITEM_FN callback;
};
