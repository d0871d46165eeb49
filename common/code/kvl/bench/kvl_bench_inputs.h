// Inputs shared by kvl_bench and its peer program kvl_bench_peers, so both
// sides measure the same keys and sizes. No engine includes: the peers link
// no engine library.
#pragma once

#include <string>
#include <vector>

namespace kvl_bench {

// Dictionary keys: short texts, held inline by both string types.
inline std::vector<std::string> MakeKeys(int n) {
  std::vector<std::string> keys;
  keys.reserve(size_t(n));
  for (int i = 0; i < n; ++i) keys.push_back("entity_" + std::to_string(i * 7919));
  return keys;
}

}  // namespace kvl_bench

// Sizes 10 to 100,000.
#define KVL_BENCH_SIZES RangeMultiplier(10)->Range(10, 100000)
