// The converters and comparators of the basic value kinds that the type
// registry's matrix holds beside the property-sheet ones, and the comparison
// of two values (and of two value arrays) built on them.
#pragma once

#include <cstdint>

class psVALUE;

// Registers the integer, null and comparator entries; run once by the
// registry while it enters the basic records (first registration wins).
void dsRegisterBasicConverters();

// 0 equal, 1 a greater, 2 a smaller, -1 not comparable. a's record is asked
// first, then b's (the result turned round); failing both, b is converted
// into a's type in the array-comparison context and compared, then a into
// b's type. Empty values are not comparable.
int32_t psCompareValues(const psVALUE &a, const psVALUE &b);
