// The statement and expression passes of one function body: names resolved
// to arguments, locals, members and constants; operand types checked and
// converted; constant operators folded; compound assignments lowered; then
// the instruction words emitted into a builder.
#pragma once

#include <cstdint>

class kvlAST_FUNCTION;
class kvlCLASS;
class kvlCOMPILE_CONTEXT;
class kvlFUNC_BUILDER;

// Checks and emits the body of a script function owned by owner (the
// scratch system's __global for module-level functions). The builder holds
// the finished words, their lines and the constant pool; outLocalCount the
// number of frame slots the locals need. False once a diagnostic stopped the
// compile (or a construct this pass does not compile yet was met).
bool kvlCompileFunctionBody(kvlCOMPILE_CONTEXT &compiler, kvlAST_FUNCTION &function, kvlCLASS *owner,
                            kvlFUNC_BUILDER &builder, int32_t &outLocalCount);

// Folding of the operators on constant operands, shared by the compiler's
// passes and its tests: the int rules wrap in two's complement, the most
// negative int divided by -1 gives itself and its remainder by -1 gives 0
// (what the interpreter computes), and floats follow single-precision IEEE
// arithmetic with NaN and signed zeros kept.
int32_t kvlFoldIntDiv(int32_t left, int32_t right);  // right != 0
int32_t kvlFoldIntMod(int32_t left, int32_t right);  // right != 0
