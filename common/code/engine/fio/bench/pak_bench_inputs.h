// The input both pak-read benchmarks measure on: 16 entries of 1 MiB each,
// and one sequence of random (entry, offset) reads of 4 KiB, the same in
// fio_bench and in the libzip peer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace pakbench {

constexpr int kEntries = 16;
constexpr uint32_t kEntryBytes = 1u << 20;
constexpr uint32_t kSyncEvery = 65536;
constexpr uint32_t kReadBytes = 4096;
constexpr int kReads = 256;

inline std::string Entry(int index) {
  std::string s(kEntryBytes, 0);
  uint32_t x = uint32_t(index) * 2654435761u + 1;
  for (uint32_t i = 0; i < kEntryBytes; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = char("the quick brown fox jumps over a lazy dog "[(i / 5 + (x >> 28)) % 42]);
  }
  return s;
}

inline std::string EntryName(int index) { return "bench\\entry_" + std::to_string(index) + ".bin"; }

struct READ {
  int entry;
  uint32_t offset;
};

inline std::vector<READ> Reads() {
  std::vector<READ> out;
  uint32_t x = 12345;
  for (int i = 0; i < kReads; ++i) {
    x = x * 1664525u + 1013904223u;
    out.push_back({int(x % kEntries), (x >> 8) % (kEntryBytes - kReadBytes)});
  }
  return out;
}

inline std::string TempPath(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

}  // namespace pakbench
