// The run-time-typed instructions: dynamic unary and binary operators,
// dynamic comparison and the value conversion of KVL_OP_CONVERT.
#include <cmath>
#include <cstring>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

namespace {

const char *TagName(const kvlVAL &v) {
  const char *name = kvlValTagName(v.GetTag());
  return name ? name : "capture";
}

bool IsNumber(const kvlVAL &v) { return v.GetTag() == kvlVAL_INT || v.GetTag() == kvlVAL_FLOAT; }
float AsFloat(const kvlVAL &v) { return v.GetTag() == kvlVAL_INT ? float(v.GetInt()) : v.GetFloat(); }

// The text form a dynamic + gives a non-string operand.
bool TextOf(const kvlVAL &v, dsSTRING &out) {
  switch (v.GetTag()) {
    case kvlVAL_STRING: out = v.GetString(); return false;
    case kvlVAL_INT: out = dsSTRING::Format("%d", v.GetInt()); return false;
    case kvlVAL_FLOAT: out = dsSTRING::Format("%g", double(v.GetFloat())); return false;
    case kvlVAL_BOOL: out = v.GetBool() ? "true" : "false"; return false;
    case kvlVAL_OBJECT: return kvlObjRefToString(v.GetObjRef(), out);
    default: out = TagName(v); return false;
  }
}

const char *OperatorText(int32_t opcode) {
  switch (opcode) {
    case KVL_OP_ADD: return "+";
    case KVL_OP_SUB: return "-";
    case KVL_OP_MUL: return "*";
    case KVL_OP_DIV: return "/";
    default: return "%";
  }
}

}  // namespace

bool kvlDynamicUnary(int32_t opcode, const kvlVAL &value, kvlVAL &dst) {
  if (opcode == KVL_OP_NOT) {
    switch (value.GetTag()) {
      case kvlVAL_BOOL: dst.SetBool(!value.GetBool()); return false;
      case kvlVAL_INT: dst.SetBool(value.GetInt() == 0); return false;
      case kvlVAL_OBJECT: dst.SetBool(value.IsDeadObject()); return false;
      default: return kvlReportRuntimeErrorF("can't apply not operation to value of type '%s'", TagName(value));
    }
  }
  switch (value.GetTag()) {
    case kvlVAL_INT: dst.SetInt(int32_t(0u - uint32_t(value.GetInt()))); return false;
    case kvlVAL_FLOAT: dst.SetFloat(-value.GetFloat()); return false;
    default: return kvlReportRuntimeErrorF("can't apply unary minus operator to value of type '%s'", TagName(value));
  }
}

bool kvlDynamicBinary(int32_t opcode, const kvlVAL &left, const kvlVAL &right, kvlVAL &dst) {
  if (opcode == KVL_OP_ADD && (left.GetTag() == kvlVAL_STRING || right.GetTag() == kvlVAL_STRING)) {
    dsSTRING a, b;
    if (TextOf(left, a) || TextOf(right, b)) return true;
    a += b;
    dst.SetString(static_cast<dsSTRING &&>(a));
    return false;
  }
  if (!IsNumber(left) || !IsNumber(right))
    return kvlReportRuntimeErrorF("can't apply binary operator %s to values of types '%s' and '%s'",
                                  OperatorText(opcode), TagName(left), TagName(right));
  if (left.GetTag() == kvlVAL_INT && right.GetTag() == kvlVAL_INT) {
    const uint32_t l = uint32_t(left.GetInt()), r = uint32_t(right.GetInt());
    switch (opcode) {
      case KVL_OP_ADD: dst.SetInt(int32_t(l + r)); return false;
      case KVL_OP_SUB: dst.SetInt(int32_t(l - r)); return false;
      case KVL_OP_MUL: dst.SetInt(int32_t(l * r)); return false;
      case KVL_OP_DIV:
        if (r == 0) return kvlReportRuntimeError("division by zero");
        dst.SetInt(int32_t(r) == -1 ? int32_t(0u - l) : int32_t(l) / int32_t(r));
        return false;
      default:
        if (r == 0) return kvlReportRuntimeError("can't calculate remainder from division by zero");
        dst.SetInt(int32_t(r) == -1 ? 0 : int32_t(l) % int32_t(r));
        return false;
    }
  }
  const float l = AsFloat(left), r = AsFloat(right);
  switch (opcode) {
    case KVL_OP_ADD: dst.SetFloat(l + r); return false;
    case KVL_OP_SUB: dst.SetFloat(l - r); return false;
    case KVL_OP_MUL: dst.SetFloat(l * r); return false;
    case KVL_OP_DIV:
      if (std::fabs(r) < 1e-6f) return kvlReportRuntimeError("division by zero");
      dst.SetFloat(l / r);
      return false;
    default:
      if (std::fabs(r) < 1e-6f) return kvlReportRuntimeError("can't calculate remainder from division by zero");
      dst.SetFloat(std::fmod(l, r));
      return false;
  }
}

bool kvlDynamicCompare(int32_t code, const kvlVAL &left, const kvlVAL &right, bool &out) {
  int c = 0;
  bool unordered = false;
  if (IsNumber(left) && IsNumber(right)) {
    if (left.GetTag() == kvlVAL_INT && right.GetTag() == kvlVAL_INT) {
      c = left.GetInt() < right.GetInt() ? -1 : left.GetInt() > right.GetInt() ? 1 : 0;
    } else {
      const float l = AsFloat(left), r = AsFloat(right);
      unordered = std::isnan(l) || std::isnan(r);
      c = l < r ? -1 : l > r ? 1 : 0;
    }
  } else if (left.GetTag() == kvlVAL_STRING && right.GetTag() == kvlVAL_STRING) {
    c = std::strcmp(left.GetString().CStr(), right.GetString().CStr());
  } else if (code == kvlCMP_EQ || code == kvlCMP_NE) {
    const bool eq = kvlVAL::Equal(left, right);
    out = code == kvlCMP_EQ ? eq : !eq;
    return false;
  } else {
    return kvlReportRuntimeErrorF("can't apply comparison operator to values of types '%s' and '%s'", TagName(left),
                                  TagName(right));
  }
  switch (code) {
    case kvlCMP_EQ: out = !unordered && c == 0; break;
    case kvlCMP_NE: out = unordered || c != 0; break;
    case kvlCMP_LT: out = !unordered && c < 0; break;
    case kvlCMP_GT: out = !unordered && c > 0; break;
    case kvlCMP_LE: out = !unordered && c <= 0; break;
    case kvlCMP_GE: out = !unordered && c >= 0; break;
    default: out = false; break;
  }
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
      if (TextOf(value, text)) return true;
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
