// What the frame benchmarks run, shared by our program and the peer program:
// the worker count, the per-phase task counts of the frame graph case and the
// items and chunk size of the parallel-for case.
#pragma once

#include <atomic>
#include <cstdint>

namespace gsbench {

inline constexpr int kWorkers = 8;
// Frame graph: tasks per phase (update, post-update, late).
inline constexpr int kUpdateTasks = 16;
inline constexpr int kPostTasks = 8;
inline constexpr int kLateTasks = 8;
// Parallel for: items per frame, claimed in runs of at most kChunk.
inline constexpr int kItems = 100000;
inline constexpr int kChunk = 10;

// A little work per task or item, the same on both sides.
inline void Work(std::atomic<int64_t> &sink, int32_t seed) {
  int64_t x = seed;
  for (int i = 0; i < 16; ++i) x += i * x + 1;
  sink.fetch_add(x, std::memory_order_relaxed);
}

}  // namespace gsbench
