// The property-sheet writer: a section tree or a single value back into
// ".ps" text that the parser reads as the same tree.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_string.h"

// Appends the text of the value at the depth (0 for the root) to output.
// compact only changes the separators: ";" for line ends, no line feeds.
void psWriteValue(const psVALUE &value, int32_t depth, dsSTRING &output, bool compact);
// Clears output, then writes the value.
void psValueToText(dsSTRING &output, const psVALUE &value, int32_t depth, bool compact);
