// The converters and comparators of the basic value kinds that the type
// registry's matrix holds beside the property-sheet ones (the comparison of
// two values built on them is psVALUE::Compare).
#pragma once

#include <cstdint>

// Registers the integer, null and comparator entries; run once by the
// registry while it enters the basic records (first registration wins).
void dsRegisterBasicConverters();
