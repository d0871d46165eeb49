// gsSINGLE_UPDATE_TASK: calls one update method on every registered object,
// spread over worker sub-tasks. Objects join and leave from any thread; those
// changes queue until the task is prepared for the next frame. When measuring,
// each object keeps a smoothed update time and slow objects are handed out
// alone while runs of cheap ones go to one worker together.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_parallel_task.h"

// One registered object with its smoothed time (ms, -1 until measured) and the
// number of consecutive entries a sub-task starting here takes.
struct gsUPDATE_ENTRY {
  void *object;
  float averageMs;
  int32_t batch;
};

// The new average after an update of ms: rises quickly (0.7 of a slower
// time), falls slowly (0.2 of a faster one); an update above 50 ms is taken as
// a hitch and ignored.
float gsSmoothUpdateTime(float averageMs, float ms);
// Sorts entries (unmeasured first, then by ascending time) and sets every
// entry's batch size from the times, for workers sub-tasks of at most maxItems.
void gsSortAndSizeBatches(gsUPDATE_ENTRY *entries, int32_t count, int32_t workers, int32_t maxItems);
// Milliseconds on the performance clock.
double gsPerfNowMs();

/*
 * gsSINGLE_UPDATE_TASK<T>
 *
 * Holds plain pointers: an object must be removed before it dies. Add and
 * Remove take the task's lock; so does ApplyPending, which keeps immediate
 * changes from landing in the middle of it. RunItem runs on the workers and
 * writes only its own entry.
 */
template <typename T>
class gsSINGLE_UPDATE_TASK : public gsPARALLEL_TASK {
public:
  typedef void (T::*UPDATE_METHOD)();

  gsSINGLE_UPDATE_TASK(UPDATE_METHOD method, bool measureTimes, int32_t workers, int32_t maxItems)
      : gsPARALLEL_TASK(workers, maxItems), update(method), pendingAdditions(0), measure(measureTimes) {
    osInitCriticalSection(&lock);
  }
  ~gsSINGLE_UPDATE_TASK() override { osDeleteCriticalSection(&lock); }

  // Changing the set
  void Add(T *object, bool immediately) {
    osCRITICAL_SECTION_LOCK hold(&lock);
    if (immediately) {
      // Unmeasured newcomers go first, where the batch sizing expects them.
      if (measure)
        entries.Insert(0, gsUPDATE_ENTRY{object, -1.0f, 1});
      else
        entries.Add(gsUPDATE_ENTRY{object, -1.0f, 1});
      OnAdded(object);
    } else {
      pending.Add(PENDING{object, true});
      ++pendingAdditions;
    }
  }

  void Remove(T *object, bool immediately) {
    osCRITICAL_SECTION_LOCK hold(&lock);
    if (immediately)
      RemoveNow(object);
    else
      pending.Add(PENDING{object, false});
  }

  // Once per frame, before the sub-tasks run.
  void ApplyPending() {
    osCRITICAL_SECTION_LOCK hold(&lock);
    ResetCounters();
    entries.Reserve(entries.Length() + pendingAdditions);
    for (const PENDING &p : pending) {
      if (p.add) {
        OnAdded(p.object);
        entries.Add(gsUPDATE_ENTRY{p.object, -1.0f, 1});
      } else {
        RemoveNow(p.object);
      }
    }
    pending.Clear();
    pendingAdditions = 0;
    if (measure) gsSortAndSizeBatches(entries.Begin(), entries.Length(), WorkerCount(), MaxItemsPerSubTask());
  }

  // gsPARALLEL_TASK
  const char *TypeName() const override { return "SingleUpdate"; }
  int32_t ItemCount() const override { return entries.Length(); }
  void RunItem(int32_t index) override {
    gsUPDATE_ENTRY &e = entries[index];
    T *object = static_cast<T *>(e.object);
    if (object == nullptr) return;
    if (!measure) {
      (object->*update)();
      return;
    }
    const double start = gsPerfNowMs();
    (object->*update)();
    e.averageMs = gsSmoothUpdateTime(e.averageMs, float(gsPerfNowMs() - start));
  }
  int32_t ItemsPerSubTask(int32_t startIndex) const override {
    if (measure && startIndex < entries.Length()) return entries[startIndex].batch;
    return gsPARALLEL_TASK::ItemsPerSubTask(startIndex);
  }

  // Inspection
  const gsUPDATE_ENTRY &Entry(int32_t i) const { return entries[i]; }
  int32_t PendingCount() const { return pending.Length(); }

protected:
  // Called with the object after it joined or left the entries.
  virtual void OnAdded(T *) {}
  virtual void OnRemoved(T *) {}

private:
  struct PENDING {
    T *object;
    bool add;
  };

  void RemoveNow(T *object) {
    for (int32_t i = 0; i < entries.Length(); ++i) {
      if (entries[i].object == object) {
        entries.RemoveAtFast(i);  // the last entry moves into the gap; order is not kept
        OnRemoved(object);
        return;
      }
    }
  }

  UPDATE_METHOD update;
  dsARRAY<gsUPDATE_ENTRY> entries;
  dsARRAY<PENDING> pending;
  int32_t pendingAdditions;
  bool measure;
  osCRITICAL_SECTION lock;
};
