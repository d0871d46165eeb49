// The workload of the scheduler benchmarks, shared by kvl_game_bench (our
// scheduler) and kvl_game_bench_peers (std::priority_queue with the same
// order), so both sides see the same request sequence.
//
// Fill: n entries scheduled at tick 0 with delays drawn from 0..999 ms (many
// share a millisecond, so the tie-break on the sequence number matters).
// Drain: one tick per millisecond until every entry ran; a tenth of the
// entries repeat once with an interval of 16 ms (re-inserted while draining).
#pragma once

#include <cstdint>
#include <vector>

namespace kvlSchedBench {

constexpr int32_t kMaxDelayMs = 1000;
constexpr int32_t kRepeatIntervalMs = 16;

inline std::vector<int32_t> Delays(int32_t n) {
  std::vector<int32_t> d(static_cast<size_t>(n));
  uint32_t x = 2463534242u;
  for (int32_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    d[size_t(i)] = int32_t(x % uint32_t(kMaxDelayMs));
  }
  return d;
}

inline bool Repeats(int32_t i) { return i % 10 == 0; }

}  // namespace kvlSchedBench
