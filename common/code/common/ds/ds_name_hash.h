// The 32-bit name hash shared by the script system, bit-stream labels and
// network message groups: Jenkins' one-at-a-time hash over the name's bytes,
// the terminating zero included. constexpr so that tables keyed by name hashes
// are computed from the names themselves at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kvlNameHash(const char *name, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i <= length; ++i) {  // <= : the terminating zero counts
    // Bytes enter as signed 8-bit values: names with bytes of 0x80 and above
    // hash as the script runtime has always hashed them.
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(i < length ? name[i] : 0)));
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

constexpr uint32_t kvlNameHash(const char *name) {
  size_t n = 0;
  while (name[n] != 0) ++n;
  return kvlNameHash(name, n);
}
