// The sliding sequence window of the transport's packet and fragment queues.
#include "common/ds/ds_sliding_window.h"

#include "common/ap/log/ap_log.h"

int32_t netGALVOR_SLIDING_WINDOW::GetSlot(int32_t id) const {
  if (id <= base || id > high || capacity <= 0) return -1;
  // The remainder takes the sign of the dividend: an empty window has no slot.
  return ((count != 0 ? head : -1) + (id - base - 1)) % capacity;
}

void netGALVOR_SLIDING_WINDOW::Extend(int32_t id) {
  if (id <= high) return;
  count += id - high;
  high = id;
}

bool netGALVOR_SLIDING_WINDOW::Retire(int32_t id) {
  int32_t d = id - base;
  if (d <= 0) return true;
  if (id > high || d > count || ringSize <= 0) {
    apLOG(apLOG_LEVEL_ERROR, "engine/math", "Sliding window: retiring %d past the window (%d, %d] refused", id, base,
          high);
    return false;
  }
  head = (head + d) % ringSize;
  count -= d;
  base = id;
  return true;
}
