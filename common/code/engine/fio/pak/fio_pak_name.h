// Entry names of paks: tags stored with the characters a zip name cannot
// carry on every system replaced, and turned back on the way out.
#pragma once

#include "common/ds/ds_string.h"

// encode: ':' becomes the three characters "\_\", '<' becomes '[' and '>'
// becomes ']'. Decoding reverses that. Every other byte (backslashes
// included) is copied; case is never folded.
dsSTRING fioPakNameMap(const dsSTRING_REF &text, bool encode);
