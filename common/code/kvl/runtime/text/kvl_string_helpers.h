// String helpers the built-in natives, the interpreter and the type checks
// share: case mapping of UTF-8 text and trimming.
#pragma once

#include "common/ds/ds_string.h"

// The text in upper case (upper true) or lower case, mapped character by
// character through a fixed UTF-8 locale, so non-ASCII letters map too and
// the result does not depend on the process locale. Never fails outward:
// text that is not valid UTF-8 (or any failure of the mapping) gives an
// empty string.
void kvlStringCaseMap(dsSTRING &out, const dsSTRING &text, bool upper);
// A copy without leading and trailing white space (isspace on each byte).
void kvlStringTrimCopy(const dsSTRING &text, dsSTRING &out);
