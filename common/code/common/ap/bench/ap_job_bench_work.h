// The job benchmarks' workers, batch and task body, shared by our program and
// the peer program.
#pragma once

#include <atomic>
#include <cstdint>

namespace apjob {

inline constexpr int kWorkers = 8;
inline constexpr int kBatch = 4096;

// A little work per task, the same on both sides.
inline void Work(std::atomic<int64_t> &sink) {
  int64_t x = 0;
  for (int i = 0; i < 64; ++i) x += i * i;
  sink.fetch_add(x, std::memory_order_relaxed);
}

}  // namespace apjob
