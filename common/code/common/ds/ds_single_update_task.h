// gsSINGLE_UPDATE_TASK<T>: the typed form of gsTIMED_ITEM_TASK. It calls one
// update method on every registered object of type T, spread over worker
// sub-tasks; joining, leaving, timing and batch sizing are the timed item
// task's. Objects join and leave from any thread; those changes queue until
// ApplyPending, which each user runs at the start of its frame preparation.
#pragma once

#include "common/ds/ds_timed_item_task.h"

template <typename T>
class gsSINGLE_UPDATE_TASK : public gsTIMED_ITEM_TASK {
public:
  typedef void (T::*UPDATE_METHOD)();

  // With measureTimes, every update is timed and the batches sized from the
  // times (the task's balancing, switchable later with SetBalancing).
  gsSINGLE_UPDATE_TASK(UPDATE_METHOD method, bool measureTimes, int32_t workers, int32_t maxItems,
                       const char *name = "")
      : gsTIMED_ITEM_TASK(name, workers, maxItems, nullptr, measureTimes), update(method) {}

  void Add(T *object, bool immediately) { gsTIMED_ITEM_TASK::Add(object, immediately); }
  void Remove(T *object, bool immediately) { gsTIMED_ITEM_TASK::Remove(object, immediately); }
  T *Object(int32_t index) const { return static_cast<T *>(GetItems()[index].item); }

protected:
  // Called with the object after it joined or left the list.
  virtual void OnAdded(T *) {}
  virtual void OnRemoved(T *) {}

private:
  void UpdateItem(void *item, int32_t) final { (static_cast<T *>(item)->*update)(); }
  void OnItemAdded(void *item) final { OnAdded(static_cast<T *>(item)); }
  void OnItemRemoved(void *item) final { OnRemoved(static_cast<T *>(item)); }

  UPDATE_METHOD update;
};
