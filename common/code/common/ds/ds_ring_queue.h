// dsRING<T>: a first-in first-out queue in a circular array of slots that
// grows by half when full, keeping the elements in order from the head. The
// swarm keeps its per-step records in rings.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

/*
  dsRING<T>: {slots, head, tail, count}. When count > 0 the elements are in
  slots head, head + 1, ... (mod slots), ending at tail. Every slot holds a
  constructed T; slots outside the run keep what they last held. Moving an
  element copy-assigns it (the destination releases what it owned; counted
  references gain a count), so T needs a default constructor and copy
  assignment.
*/
template <typename T> class dsRING {
public:
  // The fields are the ring's interface: its users step the head themselves
  // when they consume from the front.
  dsARRAY<T> slots;
  int32_t head = 0;  // slot of the first (oldest) element
  int32_t tail = 0;  // slot of the last (newest) element
  int32_t count = 0;

  // Access
  int32_t SlotCount() const { return slots.Length(); }
  // The i-th element from the head.
  T &At(int32_t i) { return slots[(head + i) % slots.Length()]; }
  const T &At(int32_t i) const { return slots[(head + i) % slots.Length()]; }

  // Room for n elements: the slots grow to n x 3 / 2 and the run is made
  // contiguous again by moving its shorter part.
  void Reserve(int32_t n) {
    int32_t old = slots.Length();
    if (old >= n) return;
    slots.Resize(int32_t(int64_t(n) * 3 / 2), T());
    Unwrap(old);
  }

  void Unwrap(int32_t oldSlots) {
    if (count <= 0 || tail >= head) return;
    int32_t grown = slots.Length();
    if (tail + 1 < oldSlots - head) {
      for (int32_t s = 0; s <= tail; ++s) slots[oldSlots + s] = slots[s];
      tail = oldSlots + tail;
    } else {
      int32_t shift = grown - oldSlots;
      for (int32_t s = head; s < oldSlots; ++s) slots[s + shift] = slots[s];
      head += shift;
    }
  }

  // Appends a copy of item; returns the stored element.
  T *PushBack(const T &item) {
    T copy(item);  // item may be an element of this ring, which Reserve moves
    Reserve(count + 1);
    tail = (head + count) % slots.Length();
    ++count;
    slots[tail] = copy;
    return &slots[tail];
  }

  // Sets the number of elements; new elements are whatever their slots held.
  void Resize(int32_t n) {
    Reserve(n);
    if (n > 0) {
      tail = (head + n - 1) % slots.Length();
      count = n;
    } else {
      count = 0;
      head = 0;
      tail = 0;
    }
  }
};
