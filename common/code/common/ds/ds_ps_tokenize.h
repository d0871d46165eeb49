// psTokenize: the word and punctuation tokens of a short property-sheet text,
// the input of the condition compiler.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"

class dsSTRING;

enum psTOKEN_ENTRY_KIND : int32_t {
  psTOKEN_ENTRY_WORD = 0,
  psTOKEN_ENTRY_PUNCT = 4,
};

// One token: its kind, a field kept for the record's layout, and its text
// interned as a string id.
struct psTOKEN_ENTRY {
  int32_t kind;
  int32_t reserved;
  dsSTRID text;
};

// A word starts with a letter or '_' and goes on with letters, digits and
// '_'; each of "!%&()*+,-./<=>[]^|~" is a token of its own; characters below
// '!' separate tokens and everything else (a digit that starts no word
// among them) is skipped. An empty text gives no tokens.
void psTokenize(const dsSTRING &text, dsARRAY<psTOKEN_ENTRY> &out);
