// A deliberately naive bit-at-a-time writer and reader of the bit-stream wire
// format, straight from its definition (bit i is bit i mod 8 of byte i div 8,
// values least significant bit first, labels per mode). Tests compare the
// real stream against it bit for bit; the benchmark uses it as the peer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qdmtest {

class BIT_REFERENCE {
public:
  explicit BIT_REFERENCE(int labelMode) : mode(labelMode & 3) {}

  void Put(uint64_t value, int n) {
    for (int i = 0; i < n; ++i, ++pos) {
      if ((pos >> 3) >= bytes.size()) bytes.push_back(0);
      if ((value >> i) & 1) bytes[pos >> 3] |= uint8_t(1u << (pos & 7));
    }
  }
  uint64_t Get(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++pos)
      if ((bytes[pos >> 3] >> (pos & 7)) & 1) v |= uint64_t(1) << i;
    return v;
  }
  void Label(uint32_t hash, int16_t index) {
    if (mode == 1) Put((hash ^ uint32_t(int32_t(index))) & 0xFF, 8);
    if (mode == 2) {
      char text[32];
      if (index == -1)
        snprintf(text, sizeof(text), "0x%08x", hash);
      else
        snprintf(text, sizeof(text), "0x%08x%d", hash, int(index));
      const size_t length = strlen(text) + 1;
      Put(length, 8);
      for (size_t i = 0; i < length; ++i) Put(uint8_t(text[i]), 8);
    }
  }
  // Reads a label back; false when it is not the expected one.
  bool CheckLabel(uint32_t hash, int16_t index) {
    BIT_REFERENCE expected(mode);
    expected.Label(hash, index);
    for (size_t i = 0; i < expected.pos; ++i)
      if (Get(1) != ((expected.bytes[i >> 3] >> (i & 7)) & 1)) return false;
    return true;
  }

  int mode;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

}  // namespace qdmtest
