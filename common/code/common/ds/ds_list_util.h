// Array operations with rules of their own: the union of two sorted key
// lists, index remapping, appending a range of another array (narrowing
// element by element), and least common multiples of counts.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// out := the sorted union of a and b (both sorted ascending). Equal heads
// are taken once and both advance, so keys present in both appear once.
template <typename T> void dsMergeSortedKeys(dsARRAY<T> &out, const dsARRAY<T> &a, const dsARRAY<T> &b) {
  out.Clear();
  out.Reserve(a.Length() + b.Length());
  int32_t i = 0, j = 0;
  while (i < a.Length() && j < b.Length()) {
    if (a[i] < b[j]) out.Add(a[i++]);
    else if (b[j] < a[i]) out.Add(b[j++]);
    else {
      out.Add(a[i++]);
      ++j;
    }
  }
  for (; i < a.Length(); ++i) out.Add(a[i]);
  for (; j < b.Length(); ++j) out.Add(b[j]);
}

// Every element x becomes table[x]. An element outside the table is left as
// it is and counted; the result is that count (0 when every index mapped).
int32_t dsRemapIndices(dsARRAY<int32_t> &indices, const dsARRAY<int32_t> &table);

// Appends count elements of source from position first (count -1: to the
// end). A range that starts or runs outside the source is cut to the part
// inside; nothing is appended when none is. Elements convert as the
// destination type takes them (an int32 into a byte keeps its low byte).
template <typename D, typename S>
void dsAppendRange(dsARRAY<D> &destination, const dsARRAY<S> &source, int32_t first, int32_t count) {
  if (first < 0 || first >= source.Length()) return;
  int32_t remaining = source.Length() - first;
  if (count < 0 || count > remaining) count = remaining;
  destination.Reserve(destination.Length() + count);
  for (int32_t i = 0; i < count; ++i) destination.Add(static_cast<D>(source[first + i]));
}

// Least common multiples: b x (a / gcd(a, b)). A zero operand gives 0 (the
// only common multiple of 0) rather than a division by a zero gcd.
int32_t dsLcm(int32_t a, int32_t b);
// 0 for an empty list, the value for one, else the running multiple from the left.
int32_t dsLcmOfList(const dsARRAY<int32_t> &list);

// Moves the first element that ends with suffix (ASCII case ignored) to the
// front, the others keeping their order; nothing when none does.
void dsMoveToFrontBySuffix(dsARRAY<dsSTRING> &list, const dsSTRING_REF &suffix);
