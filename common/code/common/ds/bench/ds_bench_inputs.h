// The inputs both container benchmark programs use: ds_bench (engine
// containers, on the engine allocator) and ds_bench_peers (the standard
// library, on glibc malloc). Header only and standard library only, so the
// peer program links nothing of the engine.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dsBench {

constexpr int kKeys = 10000;
constexpr int kSortN = 100000;
constexpr int kAppendPieces = 4096;

inline const std::vector<std::string> &StringKeys() {
  static std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    std::mt19937 rng(1);
    for (int i = 0; i < kKeys; ++i) k.push_back("entity/name_" + std::to_string(rng() % 1000000) + "_" + std::to_string(i));
    return k;
  }();
  return keys;
}

inline const std::vector<int32_t> &IntKeys() {
  static std::vector<int32_t> keys = [] {
    std::vector<int32_t> k;
    std::mt19937 rng(2);
    for (int i = 0; i < kKeys; ++i) k.push_back(int32_t(rng()));
    return k;
  }();
  return keys;
}

inline const std::vector<int32_t> &SortInput() {
  static std::vector<int32_t> v = [] {
    std::vector<int32_t> x(kSortN);
    std::mt19937 rng(3);
    for (auto &e : x) e = int32_t(rng());
    return x;
  }();
  return v;
}

}  // namespace dsBench
