// The timed item task: the item list, its queued changes, timing and batch
// balancing.
#include "common/ds/ds_timed_item_task.h"

#include "common/ap/os/ap_time.h"
#include "common/ds/ds_sort.h"

namespace {

// A stall (a page fault, the thread descheduled) says nothing of the item.
constexpr float kMaxMeasureMs = 50.0f;
// A run whose cost stays below this is never split for cost.
constexpr float kCheapRunMs = 0.05f;
// How far a run may outweigh an even share of the work seen so far.
constexpr float kShareFactor = 1.6f;

}  // namespace

float gsTimedItemCost(float oldCost, float measuredMs) {
  // Written so that a NaN measurement is dropped with the stalls.
  if (!(measuredMs <= kMaxMeasureMs)) return oldCost;
  if (oldCost < 0.0f) return measuredMs;
  if (oldCost >= measuredMs) return 0.8f * oldCost + 0.2f * measuredMs;
  return 0.7f * measuredMs + 0.3f * oldCost;
}

void gsTimedItemsRebalance(dsARRAY<gsTIMED_ITEM> &items, int32_t maxPerSubTask, int32_t subTaskCount) {
  if (maxPerSubTask < 1) maxPerSubTask = 1;
  if (subTaskCount < 1) subTaskCount = 1;
  const int32_t count = items.Length();
  if (count == 0) return;
  dsSort(items.begin(), items.end(), [](const gsTIMED_ITEM &a, const gsTIMED_ITEM &b) {
    const bool aNew = a.cost < 0.0f, bNew = b.cost < 0.0f;
    if (aNew != bNew) return aNew;
    return a.cost < b.cost;
  });
  int32_t firstMeasured = 0;
  while (firstMeasured < count && items[firstMeasured].cost < 0.0f) ++firstMeasured;

  // From the dearest end: the window [k, upper] is the run entry k starts.
  // Cheap runs are weighed against all the dearer work already seen, so
  // they grow long, while the dearest items only see themselves and stay
  // alone.
  int32_t upper = count - 1;
  float window = 0.0f, seen = 0.0f;
  for (int32_t k = count - 1; k >= firstMeasured; --k) {
    window += items[k].cost;
    seen += items[k].cost;
    while (upper > k && (upper - k + 1 > maxPerSubTask ||
                         (window > kCheapRunMs && window * kShareFactor > seen / float(subTaskCount)))) {
      window -= items[upper].cost;
      --upper;
    }
    items[k].batch = upper - k + 1;
  }
  // Not measured yet: runs grow by one towards the front, up to the maximum.
  int32_t next = firstMeasured < count ? items[firstMeasured].batch : 0;
  for (int32_t j = firstMeasured - 1; j >= 0; --j) {
    next = next + 1 < maxPerSubTask ? next + 1 : maxPerSubTask;
    items[j].batch = next;
  }
}

gsTIMED_ITEM_TASK::gsTIMED_ITEM_TASK(const char *taskName, int32_t workerCount, int32_t maxItemsPerSubTask,
                                     ITEM_FN itemCallback, bool balance)
    : gsPARALLEL_TASK(workerCount, maxItemsPerSubTask),
      name(taskName ? taskName : ""),
      balancing(balance),
      callback(itemCallback) {
  osInitCriticalSection(&lock);
}

gsTIMED_ITEM_TASK::~gsTIMED_ITEM_TASK() { osDeleteCriticalSection(&lock); }

int32_t gsTIMED_ITEM_TASK::ItemsPerSubTask(int32_t startIndex) const {
  if (balancing.load() && startIndex >= 0 && startIndex < items.Length()) return items[startIndex].batch;
  return gsPARALLEL_TASK::ItemsPerSubTask(startIndex);
}

void gsTIMED_ITEM_TASK::UpdateItem(void *item, int32_t index) {
  if (callback) callback(item, index);
}

void gsTIMED_ITEM_TASK::RunItem(int32_t index) {
  gsTIMED_ITEM &entry = items[index];
  if (!entry.item) return;
  if (!balancing.load()) {
    UpdateItem(entry.item, index);
    return;
  }
  const int64_t start = osGetPerfCounter();
  UpdateItem(entry.item, index);
  const int64_t frequency = osGetPerfFrequency();
  // Balancing turned off meanwhile: the measurement is not wanted.
  if (!balancing.load() || frequency <= 0) return;
  const float ms = float(double(osGetPerfCounter() - start) * 1000.0 / double(frequency));
  entry.cost = gsTimedItemCost(entry.cost, ms);
}

void gsTIMED_ITEM_TASK::ApplyPending() {
  ResetCounters();
  osCRITICAL_SECTION_LOCK held(&lock);
  items.Reserve(items.Length() + pendingAdds);
  for (const PENDING &change : pending) {
    if (change.add) {
      items.Add(gsTIMED_ITEM{change.item, -1.0f, 1});
      OnItemAdded(change.item);
    } else {
      RemoveNow(change.item);
    }
  }
  pending.Clear();
  pendingAdds = 0;
  if (balancing.load()) gsTimedItemsRebalance(items, MaxItemsPerSubTask(), WorkerCount());
}

void gsTIMED_ITEM_TASK::RemoveNow(void *item) {
  for (int32_t i = 0; i < items.Length(); ++i)
    if (items[i].item == item) {
      items.RemoveAtFast(i);  // the last entry moves into the gap; order is not kept
      OnItemRemoved(item);
      return;
    }
}

void gsTIMED_ITEM_TASK::Add(void *item, bool immediate) {
  osCRITICAL_SECTION_LOCK held(&lock);
  if (!immediate) {
    pending.Add(PENDING{item, true});
    ++pendingAdds;
    return;
  }
  // With balancing on, a new item waits at the front with the unmeasured,
  // where the batch sizing expects it.
  if (balancing.load()) items.Insert(0, gsTIMED_ITEM{item, -1.0f, 1});
  else items.Add(gsTIMED_ITEM{item, -1.0f, 1});
  OnItemAdded(item);
}

void gsTIMED_ITEM_TASK::Remove(void *item, bool immediate) {
  osCRITICAL_SECTION_LOCK held(&lock);
  if (!immediate) {
    pending.Add(PENDING{item, false});
    return;
  }
  RemoveNow(item);
}
