// The game library's text splitter: a text cut at a set of delimiter
// characters into at most twenty trimmed pieces held in place, for the
// callers that split short texts (link paths, tag lists) many times and
// want no allocation for the list itself.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "common/ds/ds_string_ref.h"

/*
 * kvlSPLIT_RESULT: the pieces of one split, in text order. Only the first
 * count slots are in use; the rest keep whatever a previous split left.
 */
struct kvlSPLIT_RESULT {
  static constexpr int32_t CAPACITY = 20;
  dsSTRING pieces[CAPACITY];
  int32_t count = 0;
};

// Cuts text at every character of delimiters. A piece of at least one
// character is stored trimmed of white space (a blank piece so stores "");
// an empty piece (delimiters side by side or at either end) stores nothing.
// A length of -1 in the view is measured and written back. The pieces after
// the twentieth have no slot: they are dropped, and their number is
// returned (0 when everything fitted), so a caller that cares can tell.
int32_t kvlSplitText(const dsSTRING_REF &text, const char *delimiters, kvlSPLIT_RESULT &out);
