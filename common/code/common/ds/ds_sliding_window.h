// netGALVOR_SLIDING_WINDOW: a contiguous range of sequence ids and the ring
// slot of each, for the transport's packet and fragment windows. It holds no
// data (the owner keeps per-slot arrays), allocates nothing and belongs to
// one thread.
#pragma once

#include <cstdint>

/*
 * The window is the half-open id range (base, high]; id base + 1 + k lives in
 * slot (head + k) mod capacity. Owners set capacity and ringSize (the same
 * value) and high = -1 before the first Init.
 */
struct netGALVOR_SLIDING_WINDOW {
  uint8_t enabled = 0;
  int32_t capacity = 0;
  int32_t high = -1;
  int32_t base = 0;
  int32_t ringSize = 0;
  int32_t head = 0;
  int32_t count = 0;

  void Init(bool enable, int32_t startId) {
    enabled = enable ? 1 : 0;
    high = base = startId;
    head = count = 0;
  }
  int32_t GetSpan() const { return high - base; }
  int32_t GetHigh() const { return high; }
  int32_t GetBase() const { return base; }
  int32_t GetFirst() const { return base + 1; }
  // Slot of id, or -1 when it lies outside the window.
  int32_t GetSlot(int32_t id) const;
  // Moves the base up to id. Ids come from peers: retiring beyond the highest
  // id in the window is refused (false, logged) instead of breaking the window.
  bool Retire(int32_t id);
  // Moves high up to id; new ids take the slots after the current last one.
  void Extend(int32_t id);
};
