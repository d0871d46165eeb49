// dsNAMED_SECTION_LIST: a name with a list of property-sheet sections, as
// the loaders of several modules gather them; and its out-of-line release
// for the clean-up paths that end such a list early.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

struct dsNAMED_SECTION_LIST {
  struct ENTRY {
    psSECTION section;
    int64_t userData = 0;  // the list's user's own word
  };
  dsSTRING name;
  dsARRAY<ENTRY> entries;
};

// Releases every entry's section in order, frees the entries and empties the
// name; the list may be filled again afterwards.
void dsNamedSectionListFree(dsNAMED_SECTION_LIST *list);
