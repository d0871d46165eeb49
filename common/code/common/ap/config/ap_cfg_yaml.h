// Configuration file helpers: a configuration stream read as YAML, and the
// removal of a dotted key path from a configuration tree.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// Reads the stream's remaining content as YAML and releases the caller's
// reference to the stream. A null or unreadable stream, or a text that does
// not parse (logged), gives a new empty object: never a null handle.
dsJSON apCfgReadYamlStream(apSTREAM *stream);

// Removes the member named by parts[depth..] from value. Objects emptied on
// the way back are removed too, as is any member on the path that is not an
// array or object.
void apCfgJsonRemovePath(int32_t depth, const dsARRAY<dsSTRING> &parts, dsJSON &value);
