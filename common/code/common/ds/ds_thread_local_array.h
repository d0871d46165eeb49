// dsThreadLocalArray: one dsARRAY per thread, kept in a dynamic thread-local
// slot, for scratch lists that threads fill without sharing.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_array.h"

template <typename T> void dsThreadLocalArrayFree(void *value) { delete static_cast<dsARRAY<T> *>(value); }

// The calling thread's array in slot (from apTlsAlloc): created empty on the
// thread's first call and freed when the thread ends. Every caller of one
// slot must use the same element type.
template <typename T> dsARRAY<T> &dsThreadLocalArray(int32_t slot) {
  auto *array = static_cast<dsARRAY<T> *>(apTlsGetValue(slot));
  if (!array) {
    array = new dsARRAY<T>();
    apTlsSetValue(slot, array, &dsThreadLocalArrayFree<T>);
  }
  return *array;
}
