// dsSort: the engine's one comparison sort for contiguous arrays, an
// introspective sort (median-of-three quicksort, heap sort once partitioning
// goes too deep, insertion sort for short ranges). Not stable. Each use is
// compiled for its element type and comparator, so comparisons and element
// moves inline; elements are moved, never copied, and nothing is allocated.
//
// The comparator is any object with bool operator()(const T &a, const T &b)
// meaning "a before b"; it must be a strict weak order (the partition's left
// scan relies on less(x, x) being false to stop at the pivot).
#pragma once

#include <cstdint>
#include <utility>

template <typename T> inline void dsSortSwap(T &a, T &b) {
  T tmp(std::move(a));
  a = std::move(b);
  b = std::move(tmp);
}

// Moves the element at hole down the max-heap [first, end); returns its final index.
template <typename T, typename CMP> int32_t dsSiftDown(T *first, int32_t hole, T *end, CMP &less) {
  int32_t count = int32_t(end - first);
  T v(std::move(first[hole]));
  int32_t child = 2 * hole + 1;
  if (child + 1 < count && less(first[child], first[child + 1])) ++child;
  while (child < count && less(v, first[child])) {
    first[hole] = std::move(first[child]);
    hole = child;
    child = 2 * hole + 1;
    if (child + 1 < count && less(first[child], first[child + 1])) ++child;
  }
  first[hole] = std::move(v);
  return hole;
}

template <typename T, typename CMP> void dsMakeHeap(T *first, T *end, CMP &less) {
  int32_t count = int32_t(end - first);
  for (int32_t i = count / 2; i >= 0; --i) dsSiftDown(first, i, end, less);
}

// Inclusive range [first, last].
template <typename T, typename CMP> void dsHeapSort(T *first, T *last, CMP &less) {
  dsMakeHeap(first, last + 1, less);
  for (T *k = last; k > first; --k) {
    dsSortSwap(*first, *k);
    dsSiftDown(first, 0, k, less);
  }
}

// Inclusive range [first, last]; equal elements keep their order.
template <typename T, typename CMP> void dsInsertionSort(T *first, T *last, CMP &less) {
  for (T *i = first + 1; i <= last; ++i) {
    if (!less(*i, *(i - 1))) continue;
    T v(std::move(*i));
    T *j = i;
    do {
      *j = std::move(*(j - 1));
      --j;
    } while (j > first && less(v, *(j - 1)));
    *j = std::move(v);
  }
}

// Inclusive range [first, last]. The right part of each partition recurses,
// the left part loops, so recursion depth stays within the depth limit.
template <typename T, typename CMP> void dsIntroSortLoop(T *first, T *last, CMP &less, int32_t depthLimit) {
  while (last - first > 10) {
    if (--depthLimit == 0) {
      dsHeapSort(first, last, less);
      return;
    }
    T *mid = first + (last - first + 1) / 2;
    if (less(*mid, *first)) dsSortSwap(*mid, *first);
    if (less(*last, *first)) dsSortSwap(*last, *first);
    if (less(*last, *mid)) dsSortSwap(*last, *mid);
    T *pivot = last - 1;
    dsSortSwap(*mid, *pivot);
    T *i = first + 1;
    T *j = last - 2;
    for (;;) {
      while (less(*i, *pivot)) ++i;
      while (i < j && !less(*j, *pivot)) --j;
      if (i >= j) break;
      dsSortSwap(*i, *j);
      ++i;
      --j;
    }
    dsSortSwap(*i, *pivot);
    dsIntroSortLoop(i + 1, last, less, depthLimit);
    last = i - 1;
  }
  if (last > first) dsInsertionSort(first, last, less);
}

template <typename T, typename CMP> void dsSort(T *first, T *end, CMP &&less) {
  int64_t n = end - first;
  if (n < 2) return;
  int32_t log2 = 0;
  while ((int64_t(1) << (log2 + 1)) <= n) ++log2;
  dsIntroSortLoop(first, end - 1, less, 2 * log2);
}

// Ascending by the element type's operator<.
template <typename T> void dsSort(T *first, T *end) {
  dsSort(first, end, [](const T &a, const T &b) { return a < b; });
}

// The keys by which description registrations are ordered before they are
// handed out: first key high to low, then second and third key low to high.
struct dsREGISTRATION_KEYS {
  int32_t first;
  int64_t second;
  int32_t third;
};

// -1 when a comes first, 1 when b does, 0 when all three keys are equal.
inline int32_t dsCompareRegistrationRecords(const dsREGISTRATION_KEYS *a, const dsREGISTRATION_KEYS *b) {
  if (a->first != b->first) return a->first > b->first ? -1 : 1;
  if (a->second != b->second) return a->second < b->second ? -1 : 1;
  if (a->third != b->third) return a->third < b->third ? -1 : 1;
  return 0;
}
