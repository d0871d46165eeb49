// Small allocation helpers beside dsARRAY: a growable byte arena handing out
// offsets, a ring of slots handing out runs, and a paged array of 8-byte
// elements whose pages never move.
#pragma once

#include <cstdint>

/*
  dsBYTE_ARENA: one growable byte block; Alloc returns the offset of the new
  bytes (offsets stay valid across growth, pointers do not).
*/
struct dsBYTE_ARENA {
  uint8_t *data = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;

  dsBYTE_ARENA() = default;
  dsBYTE_ARENA(const dsBYTE_ARENA &) = delete;
  dsBYTE_ARENA &operator=(const dsBYTE_ARENA &) = delete;
  ~dsBYTE_ARENA() { Free(); }

  // Grows to max(2 x capacity, used + n) when needed.
  int32_t Alloc(int32_t n);
  void Free();
};

/*
  dsRING_ALLOCATOR: hands out runs of slots from a ring of size slots; a run
  may wrap around the end. The owner gives slots back by adding to freeSlots.
*/
struct dsRING_ALLOCATOR {
  int32_t size = 0;
  int32_t head = 0;  // next slot to hand out
  int32_t freeSlots = 0;

  void Init(int32_t slots) {
    size = slots;
    head = 0;
    freeSlots = slots;
  }
  // First slot of n, or -1 when fewer than n are free.
  int32_t Alloc(int32_t n) {
    if (n > freeSlots || size <= 0) return -1;
    int32_t at = head;
    freeSlots -= n;
    head = (head + n) % size;
    return at;
  }
};

/*
  dsPAGED_ARRAY: 8-byte elements in pages of 1,024 that never move once
  allocated, so element addresses stay valid while the array grows.
*/
struct dsPAGED_ARRAY {
  static constexpr int32_t kPageElements = 1024;

  int32_t pageCount = 0;
  uint64_t **pages = nullptr;

  dsPAGED_ARRAY() = default;
  dsPAGED_ARRAY(const dsPAGED_ARRAY &) = delete;
  dsPAGED_ARRAY &operator=(const dsPAGED_ARRAY &) = delete;
  ~dsPAGED_ARRAY() { Free(); }

  uint64_t *At(int32_t i) { return pages[i / kPageElements] + i % kPageElements; }
  // Makes room for n elements (new pages zeroed).
  void Reserve(int32_t n);
  void Free();
};
