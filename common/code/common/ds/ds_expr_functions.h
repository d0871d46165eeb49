// The expression function table: named, typed math functions (scalars,
// vectors, quaternions, interpolation) that expression evaluators look up by
// name and pick by argument types.
#pragma once

#include <cstdint>

// Value type codes of the table.
enum : int32_t {
  EXPR_INT = 2,     // int32
  EXPR_UINT = 3,    // uint32
  EXPR_FLOAT = 4,   // float
  EXPR_VECTOR = 5,  // four floats x, y, z, w
  EXPR_QUAT = 6,    // four floats x, y, z, w (w the scalar part)
};

// Computes the result from argument values given by pointer, in argument
// order; does nothing when result is null.
typedef void (*dsEXPR_CALLBACK)(void *result, const void *const *args);

struct dsEXPR_FUNCTION {
  const char *name;
  int32_t resultType;
  int32_t argTypes[5];  // the first argCount are used, the rest 0
  uint8_t argCount;
  dsEXPR_CALLBACK callback;
};

// All overloads of a name: the first entry and their count (null and 0 when
// the name is not in the table). Entries are sorted by name in byte order,
// overloads of one name adjacent.
const dsEXPR_FUNCTION *dsExprFindFunctions(const char *name, int32_t *count);
int32_t dsExprFunctionIndex(const dsEXPR_FUNCTION *entry);
int32_t dsExprFunctionCount();
const dsEXPR_FUNCTION *dsExprFunctionAt(int32_t index);
