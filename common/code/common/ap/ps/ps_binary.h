// The compact binary form of property-sheet trees (used inside scene files)
// and the conversion of trees into JSON values.
#pragma once

#include "common/ap/ps/ps_section.h"

class apSTREAM;
class dsJSON;
class psLOADER;

// Kind codes of the binary form are psVALUE::GetKind's: 1 int, 2 float,
// 3 bool, 4 string, 5 legacy text, 6 array, 7 section, -1 none. Keys are
// either length-prefixed or NUL-terminated and followed by an order slot,
// one layout for a whole tree.

// Reads one section; null when it keeps no entry. Counts and lengths are
// checked against the bytes the stream still holds: a corrupt or truncated
// stream gives null, with the reason in the loader's error text (when a
// loader is given) and in the log.
psSECTION psReadBinarySection(psLOADER *loader, apSTREAM &stream, bool lengthPrefixedKeys);
psVALUE psReadBinaryValue(psLOADER *loader, apSTREAM &stream, bool lengthPrefixedKeys);
void psWriteBinarySection(const psSECTION &section, apSTREAM &stream, bool lengthPrefixedKeys);
void psWriteBinaryValue(const psVALUE &value, apSTREAM &stream, bool lengthPrefixedKeys);

// Sections become objects (entry order, a later key replacing an earlier
// one), arrays arrays; legacy and empty values are left out. A null section
// gives an empty object.
dsJSON psSectionToJson(const psSECTION &section);
dsJSON psValueToJson(const psVALUE &value);
