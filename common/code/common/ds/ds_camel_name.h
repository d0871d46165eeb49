// Camel-case names for script modules and classes from lower-case names with
// underscores ("weapon_pistol" -> "WeaponPistol").
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Each "|"-separated part converted on its own, the parts joined with "_".
void dsMakeCamelName(dsSTRING &out, const dsSTRING &in);
// Joins capitalised words, halving the list recursively; two neighbours are
// joined directly unless the left ends and the right starts with a digit,
// which keeps an "_" between them. words must not be empty.
dsSTRING &dsJoinCamelWords(dsSTRING &out, const dsARRAY<dsSTRING> &words);
