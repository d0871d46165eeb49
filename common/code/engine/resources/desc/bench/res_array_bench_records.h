// The records both array-serializer benchmarks measure, as plain values so
// that the peer program (no engine libraries) makes exactly the same ones:
// 10,000 key pairs (two 64-bit values, plain data), and 2,000 named
// transforms (a name of 10-14 characters, a matrix that is not the identity
// and four values). Payload bytes are what the records hold in memory
// without pointers, the MB/s of every case counts those.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace resbench {

constexpr int kPairs = 10000;
constexpr int kTransforms = 2000;
constexpr int kValues = 4;

inline uint64_t PairFirst(int i) { return uint64_t(i) * 0x9E3779B97F4A7C15ull; }
inline uint64_t PairSecond(int i) { return uint64_t(i) * 31 + 7; }

inline std::string TransformName(int i) { return "node_" + std::to_string(i * 7919 % 1000003); }
inline float TransformCell(int i, int cell) { return float(cell % 5 == 0 ? 1 : 0) + float(i % 17) * 0.25f + float(cell); }
inline uint32_t TransformValue(int i, int k) { return uint32_t(i * 4 + k); }

inline int64_t PairBytes() { return int64_t(kPairs) * 16; }
inline int64_t TransformBytes() {
  int64_t n = 0;
  for (int i = 0; i < kTransforms; ++i) n += int64_t(TransformName(i).size()) + 64 + 4 * kValues;
  return n;
}

}  // namespace resbench
