// dsINLINE_ARRAY: an array whose first N elements live inside the object, for
// scratch lists that are nearly always short; and dsSortOrderByKey, which
// sorts the order indices of a view of records by the records' 64-bit keys.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/ds/ds_heap.h"
#include "common/ds/ds_sort.h"

/*
  dsINLINE_ARRAY<T, N>: {heap pointer (null while inline), count, capacity,
  inline storage}. Past N elements it moves to a heap block of
  max(n, 1.5 N) and never returns to the inline storage; heap growth is by half.
  Elements are plain data, moved as bytes.
*/
template <typename T, int32_t N> class dsINLINE_ARRAY {
  static_assert(std::is_trivially_copyable_v<T>, "inline array elements move as raw bytes");

public:
  dsINLINE_ARRAY() = default;
  dsINLINE_ARRAY(const dsINLINE_ARRAY &) = delete;
  dsINLINE_ARRAY &operator=(const dsINLINE_ARRAY &) = delete;
  ~dsINLINE_ARRAY() { Free(); }

  // Access
  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_heap ? m_capacity : N; }
  bool IsInline() const { return m_heap == nullptr; }
  T *Data() { return m_heap ? m_heap : m_inline; }
  const T *Data() const { return m_heap ? m_heap : m_inline; }
  T &operator[](int32_t i) { return Data()[i]; }
  const T &operator[](int32_t i) const { return Data()[i]; }

  // Sizing: the count becomes n; storage never shrinks.
  void Resize(int32_t n) {
    if (m_heap) {
      if (n > m_capacity) {
        int32_t grown = m_capacity + m_capacity / 2;
        int32_t cap = n > grown ? n : grown;
        m_heap = static_cast<T *>(dsHeap::Realloc(m_heap, size_t(cap) * sizeof(T)));
        m_capacity = cap;
      }
    } else if (n > N) {
      int32_t cap = n > N + N / 2 ? n : N + N / 2;
      T *block = static_cast<T *>(dsHeap::Alloc(size_t(cap) * sizeof(T)));
      memcpy(block, m_inline, size_t(m_count) * sizeof(T));
      m_heap = block;
      m_capacity = cap;
    }
    m_count = n;
  }
  void SetCount(int32_t n) {
    if (n != m_count) Resize(n);
  }
  void Free() {
    dsHeap::Free(m_heap);
    m_heap = nullptr;
    m_count = 0;
    m_capacity = 0;
  }

private:
  T *m_heap = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  T m_inline[N];
};

// dsINLINE_BUFFER: a byte buffer that keeps up to 1,024 bytes in place
// (presence masks, scratch records); Free is its reset: heap block released,
// back to the inline bytes, size 0.
typedef dsINLINE_ARRAY<uint8_t, 1024> dsINLINE_BUFFER;

// Sorts the order indices of a view of records by the 64-bit keys of the
// records they name, and writes them back into the records' order fields in
// record order (record i's order field then names the i-th record by key).
// The view is consumed: its pointer and count are cleared.
template <typename REC>
void dsSortOrderByKey(REC *&records, int32_t &count, uint64_t REC::*key, int32_t REC::*order) {
  dsINLINE_ARRAY<int32_t, 256> scratch;
  scratch.Resize(count);
  for (int32_t i = 0; i < count; ++i) scratch[i] = records[i].*order;
  REC *recs = records;
  dsSort(scratch.Data(), scratch.Data() + count,
         [recs, key](int32_t a, int32_t b) { return recs[a].*key < recs[b].*key; });
  for (int32_t i = 0; i < count; ++i) records[i].*order = scratch[i];
  scratch.Free();
  records = nullptr;
  count = 0;
}
