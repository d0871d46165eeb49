// The inputs of the codec and file-cache benchmarks, the same in fio_bench
// and in its peers: 64 text-like blocks of 32 KiB (the packed block size),
// and 10,000 file names with a scrambled, mixed-case order of lookups.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace fiobench {

constexpr int kBlocks = 64;
constexpr int kBlockBytes = 32768;
constexpr int kFiles = 10000;
constexpr int kFileBytes = 64;

// Words with numbers and a little noise: between text and game tables in
// how well it packs.
inline std::string Blocks() {
  static const char *const words[] = {"mesh", "texture", "shader", "bone", "anim", "level", "grass", "light"};
  std::string s;
  s.reserve(size_t(kBlocks) * kBlockBytes);
  uint32_t x = 17;
  while (s.size() < size_t(kBlocks) * kBlockBytes) {
    x = x * 1103515245u + 12345u;
    s += words[(x >> 16) & 7];
    s += std::to_string((x >> 8) % 4096);
    s += (x & 0x80) ? ' ' : (x & 0x40 ? '\n' : char('A' + (x >> 26)));
  }
  s.resize(size_t(kBlocks) * kBlockBytes);
  return s;
}

inline std::string FileName(int i) {
  return "Data\\Textures\\Set" + std::to_string(i % 37) + "\\Tex_" + std::to_string(i * 7919 % 100003) + ".dds";
}

// Lookups in a scrambled order, with the case of each name changed.
inline std::vector<std::string> Queries() {
  std::vector<std::string> out;
  uint32_t x = 99;
  for (int i = 0; i < kFiles; ++i) {
    x = x * 1664525u + 1013904223u;
    std::string name = FileName(int(x % kFiles));
    for (size_t k = 0; k < name.size(); ++k)
      if ((x >> (k % 24)) & 1) name[k] = char(std::toupper(static_cast<unsigned char>(name[k])));
    out.push_back(std::move(name));
  }
  return out;
}

}  // namespace fiobench
