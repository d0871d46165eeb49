// Atomic counters of the application platform. Reference counts and lock-free
// rings go through these so that every module agrees on the memory order used.
#pragma once

#include <cstdint>

// Full-barrier increment and decrement; both return the new value.
inline int32_t apAtomicIncrement(volatile int32_t *value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline int32_t apAtomicDecrement(volatile int32_t *value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
// Stores exchange into *value when it holds comparand; returns the value seen.
inline int32_t apAtomicCompareExchange(volatile int32_t *value, int32_t exchange, int32_t comparand) {
  __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
