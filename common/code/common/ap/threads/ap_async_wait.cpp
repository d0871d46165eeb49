// Waits on several event and thread handles at once.
#include "common/ap/fio/ap_async_io.h"

#include "common/ap/threads/ap_handle_internal.h"
#include "platform/os/plat_os.h"

namespace {

// 1 signalled, 0 not yet, -1 not a waitable handle. Looks without taking
// an auto-reset event's signal.
int32_t Peek(osHANDLE handle) {
  if (!handle) return -1;
  if (handle->kind == osHANDLE_THREAD) return Peek(handle->done);
  if (handle->kind != osHANDLE_EVENT || !handle->hub) return -1;
  handle->hub->mutex.Lock();
  bool signalled = handle->signalled;
  handle->hub->mutex.Unlock();
  return signalled ? 1 : 0;
}

// Polls with short naps until done() says so or the time is up.
template <typename F>
int32_t PollUntil(int32_t timeoutMs, F &&done) {
  uint64_t start = platMonotonicNs();
  for (;;) {
    int32_t result = done();
    if (result != -3) return result;
    uint64_t elapsedMs = (platMonotonicNs() - start) / 1000000u;
    if (timeoutMs >= 0 && elapsedMs >= static_cast<uint64_t>(timeoutMs)) return -2;
    platSleepMs(1);
  }
}

}  // namespace

int32_t osWaitAll(int32_t count, const osHANDLE *handles, int32_t timeoutMs) {
  if (count <= 0 || !handles) return -1;
  return PollUntil(timeoutMs, [&]() -> int32_t {
    for (int32_t i = 0; i < count; ++i) {
      int32_t state = Peek(handles[i]);
      if (state < 0) return -1;
      if (state == 0) return -3;
    }
    for (int32_t i = 0; i < count; ++i) osWaitForObject(handles[i], 0);
    return 0;
  });
}

int32_t osWaitAnyHandle(int32_t count, const osHANDLE *handles, int32_t timeoutMs) {
  if (count <= 0 || !handles) return -1;
  return PollUntil(timeoutMs, [&]() -> int32_t {
    for (int32_t i = 0; i < count; ++i) {
      if (Peek(handles[i]) < 0) return -1;
      if (osWaitForObject(handles[i], 0) == 0) return i;
    }
    return -3;
  });
}
