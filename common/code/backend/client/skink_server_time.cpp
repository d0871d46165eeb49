// The server time offset. It is written by the client's update (which may
// run on the level loader's worker) and read by script natives on the main
// thread, so both words are atomic: the offset is published before the flag
// that makes it apply.
#include "backend/client/skink_server_time.h"

#include <atomic>

#include "common/ap/os/ap_time.h"

namespace {

std::atomic<int64_t> g_offsetMs{0};
std::atomic<bool> g_offsetKnown{false};

}  // namespace

void SkinkServerTimeSet(int64_t serverTimeMs) {
  if (serverTimeMs == 0) {
    // A reply without a date must not leave a bogus offset applied.
    g_offsetKnown.store(false, std::memory_order_release);
    return;
  }
  // The date comes from the network: the difference (and the shift below)
  // wraps instead of overflowing, whatever value a reply carries.
  const uint64_t offset = static_cast<uint64_t>(serverTimeMs) - static_cast<uint64_t>(osGetUtcTimeMs());
  g_offsetMs.store(static_cast<int64_t>(offset), std::memory_order_relaxed);
  g_offsetKnown.store(true, std::memory_order_release);
}

void SkinkServerTimeClear() {
  g_offsetKnown.store(false, std::memory_order_release);
  g_offsetMs.store(0, std::memory_order_relaxed);
}

bool SkinkServerTimeKnown() { return g_offsetKnown.load(std::memory_order_acquire); }

int64_t SkinkServerTimeFromLocal(int64_t localTimeMs) {
  if (!g_offsetKnown.load(std::memory_order_acquire)) return localTimeMs;
  return static_cast<int64_t>(static_cast<uint64_t>(localTimeMs) +
                              static_cast<uint64_t>(g_offsetMs.load(std::memory_order_relaxed)));
}
