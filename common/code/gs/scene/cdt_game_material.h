// The game material of a collision hit: what the surface is made of, for
// grass placement and hit effects.
#pragma once

#include "common/ds/ds_strid.h"

class cdtINFO;

// The material name the hit object's user properties give ("game_material",
// then "end_effect_type", each by its "type" entry), else the name of the
// hit part's material in the material manager; the empty id when neither
// names one. Fills out and returns it.
dsSTRID &cdtGetGameMaterialName(dsSTRID &out, const cdtINFO &hit);
// The name of the hit part's material in the material manager alone (the
// last step above); the empty id without a full hit on a part with one.
dsSTRID &cdtGetPartMaterialName(dsSTRID &out, const cdtINFO &hit);
