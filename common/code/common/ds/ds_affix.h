// Affix aliases: named abbreviations ("&x" followed by a name) that scene
// texts carry and that loading replaces by the alias's affix text.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class psSECTION;

// One alias of the table, which is kept sorted by name in byte order.
struct dsAFFIX_ALIAS {
  dsSTRING name;
  dsSTRING value;
};

// Rebuilds the process-wide table from the child section "aliases" of the
// given root: each entry's name is an alias; its value is the entry
// section's own key "value" as text, or empty when the entry is not a
// section or has no such key. The first definition of a name wins. Not
// locked: never rebuild while other threads expand texts.
void dsLoadAffixAliases(const psSECTION &root);
// Replaces every "&x<name>" reference the table knows, in place; the string
// is left untouched when nothing was replaced. Undefined names beginning
// with an upper-case letter are logged on "engine/scene" and stay.
void dsExpandAffixAliases(dsSTRING &text);

// The table, for inspection.
const dsARRAY<dsAFFIX_ALIAS> &dsGetAffixAliases();
