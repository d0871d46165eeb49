// The workloads of the script-memory benchmarks, shared by kvl_bench (our
// allocators) and kvl_bench_peers (glibc malloc and the standard pool
// resources), so that both sides run the same request sequence.
//
// Churn: a ring of kSlots live blocks; each step frees the block in one slot
// and allocates a new one there, sizes drawn once from the script objects'
// range (16 to 496 bytes, multiples of 8, alignment 8: every bucket and a
// few large blocks). Each thread runs its own ring.
// Pool: kPoolBlocks blocks of kPoolBlockSize bytes created, then all
// released, the create/release pattern of a hot script class.
#pragma once

#include <cstdint>
#include <vector>

namespace kvlMemBench {

constexpr int kSlots = 1024;
constexpr int kSteps = 1 << 16;
constexpr int kPoolBlocks = 1000000;
constexpr int kPoolBlockSize = 48;
constexpr int kAlign = 8;

inline const std::vector<int32_t> &ChurnSizes() {
  static const std::vector<int32_t> sizes = [] {
    std::vector<int32_t> s(kSteps);
    uint32_t x = 12345;
    for (int i = 0; i < kSteps; ++i) {
      x = x * 1664525u + 1013904223u;
      s[size_t(i)] = int32_t(16 + ((x >> 10) % 61) * 8);
    }
    return s;
  }();
  return sizes;
}

// One thread's churn over an allocator given as two callables.
template <class ALLOC, class FREE>
inline uint64_t RunChurn(ALLOC alloc, FREE release) {
  const std::vector<int32_t> &sizes = ChurnSizes();
  void *slots[kSlots] = {};
  uint64_t touched = 0;
  for (int i = 0; i < kSteps; ++i) {
    const int s = i & (kSlots - 1);
    if (slots[s]) release(slots[s], sizes[size_t((i - kSlots) & (kSteps - 1))]);
    void *p = alloc(sizes[size_t(i)]);
    static_cast<unsigned char *>(p)[0] = uint8_t(i);
    touched += static_cast<unsigned char *>(p)[0];
    slots[s] = p;
  }
  for (int s = 0; s < kSlots; ++s)
    if (slots[s]) release(slots[s], sizes[size_t((kSteps - kSlots + s) & (kSteps - 1))]);
  return touched;
}

}  // namespace kvlMemBench
