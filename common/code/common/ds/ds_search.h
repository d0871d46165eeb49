// Searches over sorted arrays (sorted by dsSort or built by ordered
// insertion): exact binary search, first and last match and the range
// between them, search by name and path prefix, ordered insertion with a mode
// for equal keys, removal of adjacent duplicates, and a linear search for
// unsorted arrays. Positions are int32; -1 means not found.
//
// Comparators are three-way: cmp(element, key) < 0 when the element sorts
// before the key, 0 when it matches, > 0 after. A match of dsFindFirst and
// dsFindLast is cmp == 0 as well, so a prefix comparator finds a prefix range.
#pragma once

#include <cstdint>
#include <utility>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Text orders used by the searches; a null text counts as the empty text.
int dsCompareText(const char *a, const char *b);        // unsigned bytes
int dsCompareTextNoCase(const char *a, const char *b);  // ASCII letters folded
int dsCompareTextNoCaseN(const char *a, const char *b, int32_t n);
// The file name of a path (after the last '\' or '/', else after the last
// ':', else the whole text) without what follows its last '.', compared
// case-insensitively with key. Works on the path in place: any length.
int dsCompareFileNameNoCase(const char *path, const char *key);

// Binary search: the index of an element matching key (any one of equal
// elements), or -1.
template <typename T, typename KEY, typename CMP>
int32_t dsBinarySearch(const T *data, int32_t count, const KEY &key, CMP &&cmp) {
  int32_t lo = 0, hi = count;
  while (lo != hi) {
    int32_t mid = (lo + hi) / 2;
    int c = cmp(data[mid], key);
    if (c > 0) hi = mid;
    else if (c < 0) lo = mid + 1;
    else return mid;
  }
  return -1;
}
template <typename T, typename KEY, typename CMP>
int32_t dsBinarySearch(const dsARRAY<T> &array, const KEY &key, CMP &&cmp) {
  return dsBinarySearch(array.Begin(), array.Length(), key, cmp);
}

// Lowest matching index, or -1.
template <typename T, typename KEY, typename CMP>
int32_t dsFindFirst(const T *data, int32_t count, const KEY &key, CMP &&cmp) {
  if (count <= 0) return -1;
  int32_t lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (cmp(data[mid], key) < 0) lo = mid;
    else hi = mid;
  }
  if (cmp(data[lo], key) == 0) return lo;
  if (cmp(data[hi], key) == 0) return hi;
  return -1;
}

// Highest matching index, or -1.
template <typename T, typename KEY, typename CMP>
int32_t dsFindLast(const T *data, int32_t count, const KEY &key, CMP &&cmp) {
  if (count <= 0) return -1;
  int32_t lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (cmp(data[mid], key) > 0) hi = mid;
    else lo = mid;
  }
  if (cmp(data[hi], key) == 0) return hi;
  if (cmp(data[lo], key) == 0) return lo;
  return -1;
}

struct dsINDEX_RANGE {
  int32_t first;
  int32_t last;
};

// {first, last} of the matching elements; {0, -1} when there is none.
template <typename T, typename KEY, typename CMP>
dsINDEX_RANGE dsEqualRange(const T *data, int32_t count, const KEY &key, CMP &&cmp) {
  int32_t first = dsFindFirst(data, count, key, cmp);
  if (first < 0) return {0, -1};
  return {first, dsFindLast(data, count, key, cmp)};
}

// Over {name, path} pairs sorted by name then path: an element whose name
// equals name (byte order) and whose path begins with prefix, or -1.
int32_t dsFindPrefixed(const dsSTRING_PAIR *data, int32_t count, const char *name, const char *prefix);
inline int32_t dsFindPrefixed(const dsARRAY<dsSTRING_PAIR> &array, const char *name, const char *prefix) {
  return dsFindPrefixed(array.Begin(), array.Length(), name, prefix);
}

// Ordered insertion. Modes for an equal key found at mid:
enum : int32_t {
  dsINSERT_REPLACE = 0,  // the element at mid is assigned the new one
  dsINSERT_KEEP = 1,     // the array is left as it is
  dsINSERT_BEFORE = 2,   // the new element goes in at mid, before the equal one found
};
// Binary search for an element's place: true with at = the index of an
// equal element, else false with at = the insertion index.
template <typename T, typename CMP> bool dsSortedFind(const dsARRAY<T> &array, const T &element, CMP &cmp, int32_t &at) {
  int32_t lo = 0, hi = array.Length();
  while (lo != hi) {
    int32_t mid = (lo + hi) / 2;
    int c = cmp(array[mid], element);
    if (c > 0) {
      hi = mid;
    } else if (c < 0) {
      lo = mid + 1;
    } else {
      at = mid;
      return true;
    }
  }
  at = lo;
  return false;
}

// Returns the index where the element is (or already was), or -1 for an
// unknown mode (nothing changes). cmp(a, b) compares two elements.
template <typename T, typename CMP>
int32_t dsInsertSorted(dsARRAY<T> &array, const T &element, int32_t mode, CMP &&cmp) {
  if (mode < dsINSERT_REPLACE || mode > dsINSERT_BEFORE) return -1;
  int32_t at = 0;
  if (dsSortedFind(array, element, cmp, at)) {
    if (mode == dsINSERT_REPLACE) array[at] = element;
    else if (mode == dsINSERT_BEFORE) array.Insert(at, element);
    return at;
  }
  array.Insert(at, element);
  return at;
}
// The moving form: the given element is left empty (moved from) when stored.
template <typename T, typename CMP>
int32_t dsInsertSortedMove(dsARRAY<T> &array, T &element, int32_t mode, CMP &&cmp) {
  if (mode < dsINSERT_REPLACE || mode > dsINSERT_BEFORE) return -1;
  int32_t at = 0;
  bool equal = dsSortedFind(array, element, cmp, at);
  if (equal && mode == dsINSERT_KEEP) return at;
  if (!equal || mode == dsINSERT_BEFORE) array.Insert(at, T());
  array[at] = std::move(element);
  element = T();  // a move leaves short inline texts in place: empty it outright
  return at;
}

// Removes adjacent duplicates (eq(a, b) true) keeping the first of each run
// and the order; returns the number removed.
template <typename T, typename EQ> int32_t dsUniqueSorted(dsARRAY<T> &array, EQ &&eq) {
  int32_t n = array.Length();
  if (n < 2) return 0;
  int32_t kept = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (eq(array[kept], array[i])) continue;
    ++kept;
    if (kept != i) std::swap(array[kept], array[i]);
  }
  int32_t removed = n - (kept + 1);
  array.Resize(kept + 1);
  return removed;
}

// The first index whose element matches key (eq(element, key)), or -1.
template <typename T, typename KEY, typename EQ>
int32_t dsLinearFind(const T *data, int32_t count, const KEY &key, EQ &&eq) {
  for (int32_t i = 0; i < count; ++i)
    if (eq(data[i], key)) return i;
  return -1;
}

// The value of the record named name in an array sorted by name in the
// engine's text order (dsCompareText), or -1. Records carry a name (dsSTRING
// or C text) and an integer value.
inline const char *dsRecordNameText(const char *name) { return name ? name : ""; }
inline const char *dsRecordNameText(const dsSTRING &name) { return name.CStr(); }
template <typename T> int32_t dsSortedNameFind(const dsARRAY<T> &array, const char *name) {
  if (!name) return -1;
  int32_t at = dsBinarySearch(array, name, [](const T &record, const char *key) {
    return dsCompareText(dsRecordNameText(record.name), key);
  });
  return at < 0 ? -1 : static_cast<int32_t>(array[at].value);
}

// A run of entries in a shared list: where it starts and how many it holds.
struct dsINDEX_RUN {
  int32_t first;
  int32_t count;
};

// Removes run `which` from list and moves the start of every run that lay
// behind it down by its length; the removed run is left empty. Runs that do
// not fit the list are refused (false) and nothing changes.
template <typename T> bool dsRemoveRun(dsARRAY<T> &list, dsARRAY<dsINDEX_RUN> &runs, int32_t which) {
  if (which < 0 || which >= runs.Length()) return false;
  dsINDEX_RUN removed = runs[which];
  if (removed.first < 0 || removed.count < 0 || removed.first > list.Length() - removed.count) return false;
  for (int32_t i = 0; i < removed.count; ++i) list.RemoveAt(removed.first);
  for (int32_t r = 0; r < runs.Length(); ++r)
    if (r != which && runs[r].first > removed.first) runs[r].first -= removed.count;
  runs[which] = {removed.first, 0};
  return true;
}
