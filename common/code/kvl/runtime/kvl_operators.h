// The operators on values whose types are only known at run time: unary
// minus, logical not, + - * / % and the ordering comparisons. The
// interpreter's generic opcodes and native code share them.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class kvlCONTEXT;
class kvlVAL;

// Each operator copies its operands before converting them, so the result
// may be one of the operands' own slots. True when an error was raised
// (pending); the result is then untouched.
bool kvlOpNegate(kvlCONTEXT *context, const kvlVAL &value, kvlVAL &result);
bool kvlOpNot(kvlCONTEXT *context, const kvlVAL &value, kvlVAL &result);
// The text form of a value, as it converts to string: decimal ints, "%g"
// floats, "true"/"false", objects through their ToString (null or disposed:
// "null"). Invalid, type-info and capture values raise the conversion error.
bool kvlValueToText(const kvlVAL &value, dsSTRING &out);
// A string on either side concatenates the text forms ("a" + 1 is "a1").
bool kvlOpAdd(kvlCONTEXT *context, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);
bool kvlOpSub(kvlCONTEXT *context, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);
bool kvlOpMul(kvlCONTEXT *context, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);
// Int division truncates toward zero; the most negative int divided by -1
// wraps to itself and its remainder by -1 is 0, never a trap.
bool kvlOpDiv(kvlCONTEXT *context, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);
bool kvlOpMod(kvlCONTEXT *context, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);
// Codes 9 less, 10 greater, 11 less or equal, 12 greater or equal; the
// result is a bool. Strings compare byte by byte as unsigned characters.
bool kvlOpCompare(kvlCONTEXT *context, int32_t code, const kvlVAL &left, const kvlVAL &right, kvlVAL &result);

// The int forms the interpreter's typed opcodes use too.
inline int32_t kvlIntDiv(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
inline int32_t kvlIntMod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
