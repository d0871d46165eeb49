// The statement and expression passes of one function body: names resolved
// to arguments, locals, members and constants; operand types checked and
// converted; constant operators folded; compound assignments lowered; then
// the instruction words emitted into a builder.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/compiler/ast/kvlc_ast.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class kvlCOMPILE_CONTEXT;
class kvlFUNC_BUILDER;
class kvlMODULE_IMAGE;
class kvlTYPE_INFO;

// A member variable's value known at compile time, set on new objects
// without running code.
struct kvlINITIAL_VALUE {
  int32_t memberIndex;
  kvlVAL value;
};

// Checks and emits the body of a script function owned by owner (the
// scratch system's __global for module-level functions). The builder holds
// the finished words, their lines and the constant pool; outLocalCount the
// number of frame slots the locals need. False once a diagnostic stopped the
// compile (or a construct this pass does not compile yet was met).
// What the body uses of other modules is recorded in image (may be null).
// A function whose build level (debug 0, profile 1) is below the compile's
// configuration mode keeps no statement: it returns its type's default.
// With initialValues (a class initialiser), assignments of compile-time
// values to the class's variables leave the body for that list (sorted by
// member index, the first value of a member kept); outEmpty then tells
// whether any statement stayed.
bool kvlCompileFunctionBody(kvlCOMPILE_CONTEXT &compiler, kvlAST_FUNCTION &function, kvlCLASS *owner,
                            kvlFUNC_BUILDER &builder, int32_t &outLocalCount,
                            kvlMODULE_IMAGE *image = nullptr, dsARRAY<kvlINITIAL_VALUE> *initialValues = nullptr,
                            bool *outEmpty = nullptr);

// The build level of a function: 0 marked [debug], 1 [profile], 2 neither.
int32_t kvlFunctionLevel(const kvlAST_FUNCTION &function);

// A compile-time value: the expression in the slot is resolved (operators on
// constants folded) and converted implicitly to dest. Raises 1013 when the
// result is no constant; false after any diagnostic that stopped the compile.
bool kvlEvaluateConstant(kvlCOMPILE_CONTEXT &compiler, kvlCLASS *owner, kvlREF<kvlAST_EXPR> &slot,
                         const kvlTYPE_INFO &dest, kvlVAL &out);

// A compile-time value (an attribute argument, a class constant): the
// expression in the slot resolved with the owner's members in scope
// (operators on constants folded); Raises 1013 when it is no compile-time
// value.
// outType (when given) receives the value's resolved type, an enum's for
// its constants and casts.
bool kvlEvaluateCompileTimeValue(kvlCOMPILE_CONTEXT &compiler, kvlCLASS *owner, kvlREF<kvlAST_EXPR> &slot,
                                 kvlVAL &out, kvlTYPE_INFO *outType = nullptr);

// Folding of the operators on constant operands, shared by the compiler's
// passes and its tests: the int rules wrap in two's complement, the most
// negative int divided by -1 gives itself and its remainder by -1 gives 0
// (what the interpreter computes), and floats follow single-precision IEEE
// arithmetic with NaN and signed zeros kept.
int32_t kvlFoldIntDiv(int32_t left, int32_t right);  // right != 0
int32_t kvlFoldIntMod(int32_t left, int32_t right);  // right != 0
