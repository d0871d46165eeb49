// Appending fields of 1 to 32 bits to the bit buffer, against the usual
// hand-written 64-bit accumulator that flushes whole words (both write into
// memory they own; neither allocates in the timed loop once warm).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ap/streams/ap_bit_buffer.h"

namespace {

constexpr int kFields = 4096;

struct FIELDS {
  uint32_t value[kFields];
  uint8_t bits[kFields];
  FIELDS() {
    uint32_t x = 12345;
    for (int i = 0; i < kFields; ++i) {
      x = x * 1664525u + 1013904223u;
      bits[i] = uint8_t(1 + (x >> 27));
      value[i] = x & (bits[i] == 32 ? 0xFFFFFFFFu : ((1u << bits[i]) - 1));
    }
  }
};
const FIELDS &Fields() {
  static FIELDS f;
  return f;
}

void BM_ApBitBufferWrite(benchmark::State &state) {
  const FIELDS &f = Fields();
  apBIT_BUFFER b;
  for (auto _ : state) {
    b.OpenWriteOwned(kFields * 4);
    for (int i = 0; i < kFields; ++i) b.WriteBits(&f.value[i], f.bits[i]);
    benchmark::DoNotOptimize(b.Data());
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}

// Peer: a 64-bit accumulator that stores a word whenever 32 bits are full.
struct ACCUMULATOR {
  uint64_t acc = 0;
  uint32_t used = 0;
  uint32_t *out;
  void Put(uint32_t value, uint32_t n) {
    acc |= uint64_t(value) << used;
    used += n;
    if (used >= 32) {
      *out++ = uint32_t(acc);
      acc >>= 32;
      used -= 32;
    }
  }
  void Flush() {
    if (used) *out++ = uint32_t(acc);
  }
};

void BM_Accumulator64Write(benchmark::State &state) {
  const FIELDS &f = Fields();
  static uint32_t block[kFields + 1];
  for (auto _ : state) {
    ACCUMULATOR a{0, 0, block};
    for (int i = 0; i < kFields; ++i) a.Put(f.value[i], f.bits[i]);
    a.Flush();
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}

}  // namespace

BENCHMARK(BM_ApBitBufferWrite);
BENCHMARK(BM_Accumulator64Write);
