// The run-time-typed operators. The interpreter runs the typed int and float
// opcodes itself; whatever is left to run-time types comes here, from the
// generic opcodes and from native code alike, so both see one set of rules.
#include "kvl/runtime/kvl_operators.h"

#include <cmath>

#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_value.h"

namespace {

// A divisor closer to zero than this counts as zero (a NaN too: it is not
// at least this far from zero).
constexpr float kMinDivisor = 1e-6f;

const char *TagName(const kvlVAL &v) {
  const char *name = kvlValTagName(v.GetTag());
  return name ? name : "";
}

bool ConversionError(const kvlVAL &v, const char *target) {
  return kvlReportRuntimeErrorF("Can't convert value of type '%s' to type '%s'",
                                kvlTypeOfValue(v).ToString().CStr(), target);
}


// Int, bool and float convert to float; anything else is an error.
bool ToFloat(const kvlVAL &v, float &out) {
  switch (v.GetTag()) {
    case kvlVAL_FLOAT: out = v.GetFloat(); return false;
    case kvlVAL_INT: out = float(v.GetInt()); return false;
    case kvlVAL_BOOL: out = v.GetBool() ? 1.0f : 0.0f; return false;
    default: return ConversionError(v, "float");
  }
}

bool IsString(const kvlVAL &v) { return v.GetTag() == kvlVAL_STRING; }
bool IsFloat(const kvlVAL &v) { return v.GetTag() == kvlVAL_FLOAT; }
bool BothInt(const kvlVAL &a, const kvlVAL &b) { return a.GetTag() == kvlVAL_INT && b.GetTag() == kvlVAL_INT; }

bool BinaryError(const char *op, const kvlVAL &left, const kvlVAL &right) {
  return kvlReportRuntimeErrorF("can't apply binary operator %s to values of types '%s' and '%s'", op,
                                TagName(left), TagName(right));
}

enum ARITH { SUB, MUL };

// Subtraction and multiplication: floats when either side is one, ints when
// both are (wrapping), else an error.
bool Arith(ARITH op, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  if (IsFloat(left) || IsFloat(right)) {
    float l, r;
    if (ToFloat(left, l) || ToFloat(right, r)) return true;
    result.SetFloat(op == SUB ? l - r : l * r);
    return false;
  }
  if (BothInt(left, right)) {
    const uint32_t l = uint32_t(left.GetInt()), r = uint32_t(right.GetInt());
    result.SetInt(int32_t(op == SUB ? l - r : l * r));
    return false;
  }
  return BinaryError(op == SUB ? "-" : "*", left, right);
}

}  // namespace

// The operand as text, the way a value converts to string: decimal ints,
// "%g" floats, "true"/"false", objects through their ToString (a null or
// disposed one is "null"). Values that are no data (invalid, type-info,
// capture maps) do not convert; unlike a silent failure, the error names
// them.
bool kvlValueToText(const kvlVAL &v, dsSTRING &out) {
  switch (v.GetTag()) {
    case kvlVAL_STRING: out = v.GetString(); return false;
    case kvlVAL_INT: out = dsSTRING::Format("%d", v.GetInt()); return false;
    case kvlVAL_FLOAT: out = dsSTRING::Format("%g", double(v.GetFloat())); return false;
    case kvlVAL_BOOL: out = v.GetBool() ? "true" : "false"; return false;
    case kvlVAL_OBJECT: return kvlObjRefToString(v.GetObjRef(), out);
    default: return ConversionError(v, "string");
  }
}

bool kvlOpNegate(kvlCONTEXT *, const kvlVAL &value, kvlVAL &result) {
  switch (value.GetTag()) {
    case kvlVAL_INT: result.SetInt(int32_t(0u - uint32_t(value.GetInt()))); return false;
    case kvlVAL_FLOAT: result.SetFloat(-value.GetFloat()); return false;
    default: return kvlReportRuntimeErrorF("can't apply unary minus operator to value of type '%s'", TagName(value));
  }
}

bool kvlOpNot(kvlCONTEXT *, const kvlVAL &value, kvlVAL &result) {
  if (value.GetTag() != kvlVAL_BOOL)
    return kvlReportRuntimeErrorF("can't apply not operation to value of type '%s'", TagName(value));
  result.SetBool(!value.GetBool());
  return false;
}

bool kvlOpAdd(kvlCONTEXT *, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  if (IsString(left) || IsString(right)) {
    dsSTRING l, r;
    if (kvlValueToText(left, l) || kvlValueToText(right, r)) return true;
    l += r;
    result.SetString(static_cast<dsSTRING &&>(l));
    return false;
  }
  if (IsFloat(left) || IsFloat(right)) {
    float l, r;
    if (ToFloat(left, l) || ToFloat(right, r)) return true;
    result.SetFloat(l + r);
    return false;
  }
  if (BothInt(left, right)) {
    result.SetInt(int32_t(uint32_t(left.GetInt()) + uint32_t(right.GetInt())));
    return false;
  }
  return BinaryError("+", left, right);
}

bool kvlOpSub(kvlCONTEXT *, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  return Arith(SUB, left, right, result);
}

bool kvlOpMul(kvlCONTEXT *, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  return Arith(MUL, left, right, result);
}

bool kvlOpDiv(kvlCONTEXT *, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  if (IsFloat(left) || IsFloat(right)) {
    float l, r;
    if (ToFloat(left, l) || ToFloat(right, r)) return true;
    if (!(std::fabs(r) >= kMinDivisor)) return kvlReportRuntimeError("division by zero");
    result.SetFloat(l / r);
    return false;
  }
  if (BothInt(left, right)) {
    if (right.GetInt() == 0) return kvlReportRuntimeError("division by zero");
    result.SetInt(kvlIntDiv(left.GetInt(), right.GetInt()));
    return false;
  }
  return BinaryError("/", left, right);
}

bool kvlOpMod(kvlCONTEXT *, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  if (!BothInt(left, right)) return BinaryError("%", left, right);
  if (right.GetInt() == 0) return kvlReportRuntimeError("can't calculate remainder from division by zero");
  result.SetInt(kvlIntMod(left.GetInt(), right.GetInt()));
  return false;
}

bool kvlOpCompare(kvlCONTEXT *, int32_t code, const kvlVAL &left, const kvlVAL &right, kvlVAL &result) {
  int c = 0;
  bool unordered = false;
  if (IsString(left) || IsString(right)) {
    dsSTRING l, r;
    if (kvlValueToText(left, l) || kvlValueToText(right, r)) return true;
    // Ordinal: unsigned bytes, the shorter text's end counting as a zero byte.
    const unsigned char *a = reinterpret_cast<const unsigned char *>(l.CStr());
    const unsigned char *b = reinterpret_cast<const unsigned char *>(r.CStr());
    while (*a && *a == *b) ++a, ++b;
    c = int(*a) - int(*b);
  } else if (IsFloat(left) || IsFloat(right)) {
    float l, r;
    if (ToFloat(left, l) || ToFloat(right, r)) return true;
    unordered = std::isnan(l) || std::isnan(r);
    c = l < r ? -1 : l > r ? 1 : 0;
  } else if (BothInt(left, right)) {
    c = left.GetInt() < right.GetInt() ? -1 : left.GetInt() > right.GetInt() ? 1 : 0;
  } else {
    return kvlReportRuntimeErrorF("can't apply comparison operator to values of types '%s' and '%s'", TagName(left),
                                  TagName(right));
  }
  bool out;
  switch (code) {
    case 9: out = c < 0; break;
    case 10: out = c > 0; break;
    case 11: out = c <= 0; break;
    case 12: out = c >= 0; break;
    default: return kvlReportRuntimeErrorF("comparison code %d is not an ordering", code);
  }
  result.SetBool(out && !unordered);
  return false;
}
