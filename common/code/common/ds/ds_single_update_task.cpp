// Time smoothing and batch sizing of the per-object update lists.
#include "common/ds/ds_single_update_task.h"

#include "common/ds/ds_sort.h"
#include "platform/os/plat_os.h"

double gsPerfNowMs() { return double(platMonotonicNs()) / 1e6; }

float gsSmoothUpdateTime(float a, float t) {
  if (t > 50.0f) return a;
  if (a < 0.0f) return t;
  if (a >= t) return 0.8f * a + 0.2f * t;
  return 0.7f * t + 0.3f * a;
}

void gsSortAndSizeBatches(gsUPDATE_ENTRY *entries, int32_t count, int32_t workers, int32_t maxItems) {
  if (count <= 0) return;
  if (workers < 1) workers = 1;
  dsSort(entries, entries + count, [](const gsUPDATE_ENTRY &a, const gsUPDATE_ENTRY &b) {
    const bool aNew = a.averageMs < 0.0f, bNew = b.averageMs < 0.0f;
    if (aNew != bNew) return aNew;
    return a.averageMs < b.averageMs;
  });

  int32_t firstMeasured = 0;
  while (firstMeasured < count && entries[firstMeasured].averageMs < 0.0f) ++firstMeasured;

  // From the slowest down: grow a window [i, top] and drop its slow end while
  // it is too long or holds more than its share of the work seen so far.
  int32_t top = count - 1;
  float windowSum = 0.0f, total = 0.0f;
  for (int32_t i = count - 1; i >= firstMeasured; --i) {
    windowSum += entries[i].averageMs;
    total += entries[i].averageMs;
    while (top > i && (top - i >= maxItems || (windowSum > 0.05f && 1.6f * windowSum > total / float(workers)))) {
      windowSum -= entries[top].averageMs;
      --top;
    }
    entries[i].batch = top - i + 1;
  }

  int32_t above = firstMeasured < count ? entries[firstMeasured].batch : 0;
  for (int32_t i = firstMeasured - 1; i >= 0; --i) {
    entries[i].batch = above + 1 < maxItems ? above + 1 : maxItems;
    above = entries[i].batch;
  }
}
