// Typed readers of the configuration tree by dotted path, for code that reads
// a value once rather than through a variable (quality settings, script
// natives, debug variables). Every failure is logged on "cfg" and gives false
// with a zero value.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apCONFIG;

// Scalars: int (an int's low 32 bits, true 1, false 0), bool (an int, true,
// false, null), float (an int or a float).
bool apCfgReadInt(const apCONFIG *config, const char *path, int32_t &out);
bool apCfgReadBool(const apCONFIG *config, const char *path, bool &out);
bool apCfgReadFloat(const apCONFIG *config, const char *path, float &out);

// Arrays: the value must be an array and every element convert as its scalar
// reader does; otherwise the out array is left empty. String elements never
// fail (a non-string gives its JSON text).
bool apCfgReadIntArray(const apCONFIG *config, const char *path, dsARRAY<int32_t> &out);
bool apCfgReadFloatArray(const apCONFIG *config, const char *path, dsARRAY<float> &out);
bool apCfgReadBoolArray(const apCONFIG *config, const char *path, dsARRAY<bool> &out);
bool apCfgReadStringArray(const apCONFIG *config, const char *path, dsARRAY<dsSTRING> &out);
