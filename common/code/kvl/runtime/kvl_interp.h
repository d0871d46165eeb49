// The interpreter's companions: the load-time verifier of script function
// code and the operations of the instruction set that are not in the main
// loop (dynamic operators, conversions, events).
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class kvlCONTEXT;
class kvlSCRIPT_FUNCTION;
class kvlTYPE_INFO;
class kvlVAL;

// Checks a function's code before it can run: every jump target, constant
// index (and the constant's tag), frame slot offset and operand range, and
// the stack height at every instruction (no instruction reads or pops below
// the function's own temporaries, every call's argument count is a known
// constant, paths meeting at a jump target agree on the height, and no path
// runs past the last word). Marks the function verified and returns true;
// on a fault returns false with the reason (and the word's index) in
// whyNot, and the function stays unverified so that calls to it fail.
bool kvlVerifyCode(kvlSCRIPT_FUNCTION &function, dsSTRING *whyNot = nullptr);

// Dynamic (run-time-typed) operators: dst = left op right, or dst = op v.
// True when an error was raised. `opcode` is the KVL_OP_ value.
bool kvlDynamicBinary(int32_t opcode, const kvlVAL &left, const kvlVAL &right, kvlVAL &dst);
bool kvlDynamicUnary(int32_t opcode, const kvlVAL &value, kvlVAL &dst);
// The value converted to the type (KVL_OP_CONVERT); true on error.
bool kvlDynamicConvert(const kvlVAL &value, const kvlTYPE_INFO *type, kvlVAL &out);
// Comparison codes 7 to 12 on any tags.
bool kvlDynamicCompare(int32_t code, const kvlVAL &left, const kvlVAL &right, bool &out);

// Events: the owner is S0 (the argument count already popped). Each pops
// what the instruction pops on success.
bool kvlFireEvent(kvlCONTEXT *context, int32_t memberIndex, int32_t argc);
bool kvlEventSubscribe(kvlCONTEXT *context, int32_t memberIndex);
bool kvlEventClear(kvlCONTEXT *context, int32_t memberIndex);
