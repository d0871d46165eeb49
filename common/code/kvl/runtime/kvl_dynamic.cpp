// The run-time-typed instructions: the generic unary and binary operators
// and orderings (which run the operators of kvl_operators.cpp), equality
// across tags, and the value conversion of KVL_OP_CONVERT.
#include <cmath>
#include <cstring>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_operators.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

namespace {

bool IsNumber(const kvlVAL &v) { return v.GetTag() == kvlVAL_INT || v.GetTag() == kvlVAL_FLOAT; }
float AsFloat(const kvlVAL &v) { return v.GetTag() == kvlVAL_INT ? float(v.GetInt()) : v.GetFloat(); }

}  // namespace

bool kvlDynamicUnary(int32_t opcode, const kvlVAL &value, kvlVAL &dst) {
  return opcode == KVL_OP_NOT ? kvlOpNot(nullptr, value, dst) : kvlOpNegate(nullptr, value, dst);
}

bool kvlDynamicBinary(int32_t opcode, const kvlVAL &left, const kvlVAL &right, kvlVAL &dst) {
  switch (opcode) {
    case KVL_OP_ADD: return kvlOpAdd(nullptr, left, right, dst);
    case KVL_OP_SUB: return kvlOpSub(nullptr, left, right, dst);
    case KVL_OP_MUL: return kvlOpMul(nullptr, left, right, dst);
    case KVL_OP_DIV: return kvlOpDiv(nullptr, left, right, dst);
    default: return kvlOpMod(nullptr, left, right, dst);
  }
}

bool kvlDynamicCompare(int32_t code, const kvlVAL &left, const kvlVAL &right, bool &out) {
  if (code != kvlCMP_EQ && code != kvlCMP_NE) {
    kvlVAL result;
    if (kvlOpCompare(nullptr, code, left, right, result)) return true;
    out = result.GetBool();
    return false;
  }
  // Equality: numbers compare by value across int and float (a NaN equals
  // nothing), texts by their bytes, anything else through kvlVAL::Equal.
  bool eq;
  if (IsNumber(left) && IsNumber(right)) {
    if (left.GetTag() == kvlVAL_INT && right.GetTag() == kvlVAL_INT) eq = left.GetInt() == right.GetInt();
    else eq = AsFloat(left) == AsFloat(right);
  } else if (left.GetTag() == kvlVAL_STRING && right.GetTag() == kvlVAL_STRING) {
    eq = std::strcmp(left.GetString().CStr(), right.GetString().CStr()) == 0;
  } else {
    eq = kvlVAL::Equal(left, right);
  }
  out = code == kvlCMP_EQ ? eq : !eq;
  return false;
}

// The primitive conversions between int, bool, float and string, and the
// object conversions the type table allows. The full conversion rules of
// values belong to the value conversions; these are the ones the
// instruction needs on its own.
bool kvlDynamicConvert(const kvlVAL &value, const kvlTYPE_INFO *type, kvlVAL &out) {
  if (!type) return kvlReportRuntimeError("can't convert to an unknown type");
  const int32_t kind = type->GetKind();
  const int32_t tag = value.GetTag();
  const kvlTYPE_INFO have = kvlTypeOfValue(value);
  switch (kind) {
    case kvlTYPE_INT:
    case kvlTYPE_ENUM:
      if (tag == kvlVAL_INT) { out.SetInt(value.GetInt()); return false; }
      if (tag == kvlVAL_FLOAT) {
        out.SetInt(kvlFloatToInt(value.GetFloat()));
        return false;
      }
      if (tag == kvlVAL_BOOL) { out.SetInt(value.GetBool() ? 1 : 0); return false; }
      break;
    case kvlTYPE_FLOAT:
      if (tag == kvlVAL_FLOAT) { out.SetFloat(value.GetFloat()); return false; }
      if (tag == kvlVAL_INT) { out.SetFloat(float(value.GetInt())); return false; }
      break;
    case kvlTYPE_BOOL:
      if (tag == kvlVAL_BOOL) { out.SetBool(value.GetBool()); return false; }
      if (tag == kvlVAL_INT) { out.SetBool(value.GetInt() != 0); return false; }
      if (tag == kvlVAL_OBJECT) { out.SetBool(!value.IsDeadObject()); return false; }
      break;
    case kvlTYPE_STRING: {
      if (tag == kvlVAL_INVALID || tag == kvlVAL_TYPE_INFO || tag == kvlVAL_CAPTURE) break;
      dsSTRING text;
      if (kvlValueToText(value, text)) return true;
      out.SetString(static_cast<dsSTRING &&>(text));
      return false;
    }
    case kvlTYPE_VARIANT:
    case kvlTYPE_UNDEF: out.Assign(value); return false;
    default:
      if (tag == kvlVAL_OBJECT) {
        if (value.IsDeadObject()) { out.SetNullObj(); return false; }
        if (kvlTypeConversion(*type, have) & (kvlCONVERT_IMPLICIT | kvlCONVERT_EXPLICIT)) {
          // A down-cast that does not hold gives null, as casts of objects do.
          if (kvlTypeConversion(*type, have) & kvlCONVERT_IMPLICIT) out.Assign(value);
          else if (type->GetClass() && kvlClassIsKindOf(value.GetObject()->GetClass(), type->GetClass())) out.Assign(value);
          else out.SetNullObj();
          return false;
        }
      }
      break;
  }
  return kvlReportRuntimeErrorF("can't convert value of type '%s' to '%s'", have.ToString().CStr(),
                                type->ToString().CStr());
}
