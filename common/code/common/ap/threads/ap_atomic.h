// Atomic counters of the application platform. Reference counts, one-time
// initialisation words and lock-free rings go through these so that every
// module agrees on the memory order used: every operation is a full barrier.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Increment and decrement: both return the new value
// ---------------------------------------------------------------------------

inline int32_t apAtomicIncrement(volatile int32_t *value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline int64_t apAtomicIncrement64(volatile int64_t *value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline int32_t apAtomicDecrement(volatile int32_t *value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline int64_t apAtomicDecrement64(volatile int64_t *value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

// ---------------------------------------------------------------------------
// Add, subtract and exchange: all return the value seen before the change
// ---------------------------------------------------------------------------

inline int32_t apAtomicAdd(volatile int32_t *value, int32_t addend) {
  return __atomic_fetch_add(value, addend, __ATOMIC_SEQ_CST);
}
inline int64_t apAtomicAdd64(volatile int64_t *value, int64_t addend) {
  return __atomic_fetch_add(value, addend, __ATOMIC_SEQ_CST);
}
inline int32_t apAtomicSub(volatile int32_t *value, int32_t subtrahend) {
  return __atomic_fetch_sub(value, subtrahend, __ATOMIC_SEQ_CST);
}
inline int32_t apAtomicExchange(volatile int32_t *value, int32_t newValue) {
  return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}
inline void *apAtomicExchangePtr(void *volatile *value, void *newValue) {
  return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}

// Stores exchange into *value when it holds comparand; returns the value seen,
// so the store happened exactly when the result equals the comparand.
inline int32_t apAtomicCompareExchange(volatile int32_t *value, int32_t exchange, int32_t comparand) {
  __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline void *apAtomicCompareExchangePtr(void *volatile *value, void *exchange, void *comparand) {
  __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// Full fence.
inline void apMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// ---------------------------------------------------------------------------
// One-time initialisation
// ---------------------------------------------------------------------------
// A once-state word lives in static storage and starts at 0: 0 not started,
// 1 being initialised, 2 done. It never returns to 0. The waiting side yields
// but never sleeps, so initialisers must be short; a failed initialisation
// still ends in 2 and must leave a usable (possibly empty) object.
//
//   static int32_t s_state;
//   if (apOnceBegin(&s_state)) { ...build...; apOnceEnd(&s_state); }
//   ...use...

enum : int32_t { apONCE_NOT_STARTED = 0, apONCE_RUNNING = 1, apONCE_DONE = 2 };

// Gives the rest of the time slice to another ready thread (defined with the
// other OS-layer synchronisation in ap_sync.cpp).
void osYield();

// True when the calling thread has won the right to initialise and must call
// apOnceEnd; false when the object is ready (after waiting for the winner).
inline bool apOnceBegin(volatile int32_t *state) {
  if (__atomic_load_n(state, __ATOMIC_ACQUIRE) == apONCE_DONE) return false;
  if (apAtomicCompareExchange(state, apONCE_RUNNING, apONCE_NOT_STARTED) == apONCE_NOT_STARTED) return true;
  while (__atomic_load_n(state, __ATOMIC_ACQUIRE) == apONCE_RUNNING) osYield();
  return false;
}
inline void apOnceEnd(volatile int32_t *state) { __atomic_store_n(state, apONCE_DONE, __ATOMIC_RELEASE); }
