// Flag sets indexed by number, in arrays of 32-bit words: dsBIT_ARRAY owns
// such an array; the free functions put, clear and test a 32-bit mask at any
// bit of any word array and count set bits; dsCopyBits moves runs of bits
// between byte buffers at arbitrary bit positions.
#pragma once

#include <cstdint>

/*
  dsBIT_ARRAY: w counted words plus one spare word, so a 32-bit mask put at any
  bit of the last counted word can spill into the spare without leaving the
  storage. Bit i is word i / 32, bit i % 32 (bit 0 least significant).
*/
class dsBIT_ARRAY {
public:
  dsBIT_ARRAY() = default;
  explicit dsBIT_ARRAY(int32_t bits) { Resize(bits); }
  dsBIT_ARRAY(const dsBIT_ARRAY &other);
  dsBIT_ARRAY &operator=(const dsBIT_ARRAY &other);
  ~dsBIT_ARRAY() { Free(); }

  // Storage
  // w = (bits + 31) / 32; new counted words are 0, kept words keep their bits.
  bool Resize(int32_t bits);
  void Free();
  void Swap(dsBIT_ARRAY &other);

  // Bits
  void ClearAll();
  bool AnySet() const;
  int32_t WordCount() const { return m_wordCount; }
  uint32_t *Words() { return m_words; }
  const uint32_t *Words() const { return m_words; }

private:
  int32_t m_wordCount = 0;
  uint32_t *m_words = nullptr;
};

// m << (a % 32) into word a / 32, and the bits shifted out into the next word.
void dsOrBits(int32_t a, uint32_t m, uint32_t *words);
void dsClearBits(int32_t a, uint32_t m, uint32_t *words);
bool dsTestBits(int32_t a, uint32_t m, const uint32_t *words);
int32_t dsCountBits(const uint32_t *words, int32_t n);

// Copies count bits from src at srcBit to dst at dstBit (bit i = bit i % 8 of
// byte i / 8). Destination bits outside the range keep their values; only the
// bytes covering the copied bits are touched. The buffers must not overlap.
void dsCopyBits(void *dst, int64_t dstBit, const void *src, int64_t srcBit, int64_t count);
