// Small text utilities beside the value forms: fitting a text to a column,
// the common prefix of a list, four-character codes, positional placeholders
// (%1, %2, ...), interval halving for yes/no boundary searches, integer lists
// as text, splitting at a set of delimiters, and the sorted string-pair find.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Left-aligned (PadRight) or right-aligned (PadLeft) in width blanks. A text
// at least as wide stays whole unless cut is set and it has 3 or more
// characters: then its first width characters are kept, the last two as dots
// (a width below 2 keeps only dots).
dsSTRING dsPadRight(const dsSTRING_REF &text, uint32_t width, bool cut);
dsSTRING dsPadLeft(const dsSTRING_REF &text, uint32_t width, bool cut);

// A list of texts handed over to a function that consumes it: its pointer
// and count are cleared on return (the texts themselves are not freed).
struct dsSTRING_LIST_REF {
  const dsSTRING *data;
  int32_t count;
};
// The longest text that begins every text of the list; empty for an empty list.
dsSTRING dsCommonPrefix(dsSTRING_LIST_REF &list);

// Up to four characters, the first in the highest byte.
int32_t dsFourCC(const char *text);
dsSTRING dsFourCCText(int32_t code);

// Positional placeholders: %N with one or two digits.
struct dsSTR_ARG_SCAN {
  int32_t lowest = 2147483647;  // lowest placeholder number, or INT32_MAX when none
  int32_t occurrences = 0;
  int32_t characters = 0;  // characters those occurrences take
};
dsSTR_ARG_SCAN dsStrArgScan(const dsSTRING_REF &text);
// Every occurrence of the lowest placeholder replaced by the argument, filled
// to |width| with fill (before it for a positive width, after it for a negative one).
dsSTRING dsStrArg(const dsSTRING_REF &format, const dsSTR_ARG_SCAN &scan, int32_t width, const dsSTRING_REF &arg,
                  char fill);

/*
  dsHALVER: finds a boundary in [lo, hi) by yes/no questions. Ask about mid,
  Step with the answer, until IsDone.
*/
struct dsHALVER {
  int32_t lo = 0;
  int32_t mid = 0;
  int32_t hi = 0;

  void Init(int32_t low, int32_t high) {
    lo = low;
    hi = high;
    mid = (lo + hi) / 2;
  }
  bool IsDone() const { return lo + 1 >= hi; }
  void Step(bool answer);
};

// Integer lists as text
// "[1, 2, 3]": at most the first ten values, then ", ..." when more follow;
// "[]" for an empty list.
void dsIntListToText(dsSTRING &out, const dsARRAY<int32_t> &list);
// The first min(count, limit) values joined by the separator, then the
// separator and "..." when values were left out; a limit of -1 keeps all.
void dsIntListJoin(dsSTRING &out, const dsSTRING_REF &separator, const dsARRAY<int32_t> &list, int32_t limit);

// A copy with the ASCII letters lower-cased; bytes above 127 unchanged.
void dsLowerCopy(dsSTRING &out, const dsSTRING_REF &text);
// The character followed by the whole text.
dsSTRING dsPrependChar(char c, const dsSTRING &text);

// Cuts text at every character of the delimiter set and appends each
// non-empty piece trimmed of white space (a blank piece appends ""). Empty
// pieces (delimiters side by side or at either end) append nothing.
void dsSplitText(const dsSTRING_REF &text, const char *delimiters, dsARRAY<dsSTRING> &out);

// Index of the pair whose first text equals text, or -1. The pairs must be
// sorted by first text in byte order (strcmp order).
int32_t dsSortedStringPairsFind(const dsARRAY<dsSTRING_PAIR> &pairs, const char *text);
