// Stream forms of string ids: a 32-bit (or, in older data, 16-bit) length and
// the text without a terminator.
#pragma once

#include "common/ds/ds_strid.h"

class apSTREAM;

// Writes the length and the text; a null text is written as the empty text.
void dsWriteCStr(apSTREAM &stream, const char *text);
// Reads a length and that many bytes, cuts the text at a NUL and interns it.
// A length that is negative or larger than what the stream still holds is
// refused: nothing more is read, the stream's end flag is set and the empty
// id comes back.
dsSTRID dsReadStrId(apSTREAM &stream);
dsSTRID dsReadStrId16(apSTREAM &stream);

// The value serializer of ids is dsGetStrIdSerializer (ds_string_stream.h).
