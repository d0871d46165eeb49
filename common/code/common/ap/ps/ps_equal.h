// Deep equality of property-sheet sections and arrays: keys may sit in any
// order in a section, arrays compare position by position, and scalars use
// the value comparison across types.
#pragma once

class psSECTION;
class psARRAY;
class psVALUE;

// Two empty sections are equal; otherwise the counts match and every key of
// a is in b with a value of the same kind that is equal by psValueDeepEqual.
bool psSectionEqual(const psSECTION &a, const psSECTION &b);
// Equal counts, and element by element the same kind and equal values.
bool psArrayEqual(const psARRAY &a, const psARRAY &b);
// Same kind; sections and arrays compared deeply, other values by
// psVALUE::Compare.
bool psValueDeepEqual(const psVALUE &a, const psVALUE &b);
