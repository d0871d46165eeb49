// dsBIT_ARRAY storage, the word-array mask functions and dsCopyBits.
#include "common/ds/ds_bit_array.h"

#include <cstring>

#include "common/ds/ds_heap.h"

dsBIT_ARRAY::dsBIT_ARRAY(const dsBIT_ARRAY &other) {
  Resize(other.m_wordCount * 32);
  if (m_wordCount) memcpy(m_words, other.m_words, size_t(m_wordCount) * 4);
}

dsBIT_ARRAY &dsBIT_ARRAY::operator=(const dsBIT_ARRAY &other) {
  if (this != &other) {
    Resize(other.m_wordCount * 32);
    if (m_wordCount) memcpy(m_words, other.m_words, size_t(m_wordCount) * 4);
  }
  return *this;
}

bool dsBIT_ARRAY::Resize(int32_t bits) {
  if (bits < 0) bits = 0;
  int32_t w = int32_t((int64_t(bits) + 31) / 32);
  uint32_t *words = static_cast<uint32_t *>(dsHeap::Realloc(m_words, (size_t(w) + 1) * 4));
  if (!words) return false;
  if (w > m_wordCount) memset(words + m_wordCount, 0, size_t(w - m_wordCount) * 4);
  // A spare word that comes from fresh storage is never left unread garbage.
  if (!m_words || w > m_wordCount) words[w] = 0;
  m_words = words;
  m_wordCount = w;
  return true;
}

void dsBIT_ARRAY::Free() {
  dsHeap::Free(m_words);
  m_words = nullptr;
  m_wordCount = 0;
}

void dsBIT_ARRAY::Swap(dsBIT_ARRAY &other) {
  int32_t w = m_wordCount;
  uint32_t *p = m_words;
  m_wordCount = other.m_wordCount;
  m_words = other.m_words;
  other.m_wordCount = w;
  other.m_words = p;
}

void dsBIT_ARRAY::ClearAll() {
  if (m_wordCount) memset(m_words, 0, (size_t(m_wordCount) + 1) * 4);
}

bool dsBIT_ARRAY::AnySet() const {
  for (int32_t i = 0; i < m_wordCount; ++i)
    if (m_words[i]) return true;
  return false;
}

void dsOrBits(int32_t a, uint32_t m, uint32_t *words) {
  int32_t w = a / 32, s = a % 32;
  words[w] |= m << s;
  if (s) words[w + 1] |= m >> (32 - s);
}

void dsClearBits(int32_t a, uint32_t m, uint32_t *words) {
  int32_t w = a / 32, s = a % 32;
  words[w] &= ~(m << s);
  if (s) words[w + 1] &= ~(m >> (32 - s));
}

bool dsTestBits(int32_t a, uint32_t m, const uint32_t *words) {
  int32_t w = a / 32, s = a % 32;
  if (words[w] & (m << s)) return true;
  return s && (words[w + 1] & (m >> (32 - s)));
}

int32_t dsCountBits(const uint32_t *words, int32_t n) {
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t v = words[i];
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    v = v + (v >> 8);
    v = v + (v >> 16);
    total += int32_t(v & 0x3F);
  }
  return total;
}

namespace {

// Reads up to 64 bits starting at bit pos, touching only the bytes that hold them.
uint64_t ReadBits(const uint8_t *src, int64_t pos, int n) {
  const uint8_t *p = src + (pos >> 3);
  int shift = int(pos & 7);
  int bytes = (shift + n + 7) >> 3;  // at most 9
  uint64_t lo = 0;
  for (int i = 0; i < bytes && i < 8; ++i) lo |= uint64_t(p[i]) << (8 * i);
  uint64_t v = lo >> shift;
  if (bytes == 9) v |= uint64_t(p[8]) << (64 - shift);
  return n == 64 ? v : v & ((uint64_t(1) << n) - 1);
}

void WriteBits(uint8_t *dst, int64_t pos, uint64_t value, int n) {
  uint8_t *p = dst + (pos >> 3);
  int shift = int(pos & 7);
  int done = 0;
  // First partial byte, then whole bytes, then the last partial byte.
  while (done < n) {
    int take = 8 - shift;
    if (take > n - done) take = n - done;
    uint8_t mask = uint8_t(((1u << take) - 1) << shift);
    uint8_t bits = uint8_t(uint8_t(value >> done) << shift);
    *p = uint8_t((*p & ~mask) | (bits & mask));
    done += take;
    shift = 0;
    ++p;
  }
}

}  // namespace

void dsCopyBits(void *dst, int64_t dstBit, const void *src, int64_t srcBit, int64_t count) {
  if (count <= 0) return;
  uint8_t *d = static_cast<uint8_t *>(dst);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  if ((dstBit & 7) == 0 && (srcBit & 7) == 0) {
    // Byte-aligned: whole bytes in one block, the rest masked.
    int64_t whole = count >> 3;
    memcpy(d + (dstBit >> 3), s + (srcBit >> 3), size_t(whole));
    dstBit += whole * 8;
    srcBit += whole * 8;
    count -= whole * 8;
  }
  while (count > 0) {
    int n = count > 64 ? 64 : int(count);
    WriteBits(d, dstBit, ReadBits(s, srcBit, n), n);
    dstBit += n;
    srcBit += n;
    count -= n;
  }
}
