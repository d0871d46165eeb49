// Value conversions: a kvlVAL takes on a declared type in place, by the
// table of value tags against destination kinds. Impossible conversions
// leave the value as it was and raise the conversion error.
#include <cmath>
#include <cstdio>

#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

namespace {

// int 3 and enum 10 take an int; enum values are ints at run time.
bool IsIntKind(int32_t kind) { return kind == kvlTYPE_INT || kind == kvlTYPE_ENUM; }

}  // namespace

int32_t kvlFloatToInt(float value) {
  if (value != value) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

dsSTRING kvlBoolToString(bool value) { return dsSTRING(value ? "true" : "false"); }

bool kvlVAL::ConvertIntTo(const kvlTYPE_INFO &dest) {
  const int32_t kind = dest.GetKind();
  const int32_t v = GetInt();
  if (IsIntKind(kind) || kind == kvlTYPE_VARIANT) return true;
  if (kind == kvlTYPE_BOOL) {
    SetBool(v != 0);
    return true;
  }
  if (kind == kvlTYPE_FLOAT) {
    SetFloat(float(v));
    return true;
  }
  if (kind == kvlTYPE_STRING) {
    char text[12];  // "-2147483648" and the terminator
    std::snprintf(text, sizeof(text), "%d", v);
    SetString(text);
    return true;
  }
  return false;
}

bool kvlVAL::ConvertBoolTo(const kvlTYPE_INFO &dest) {
  const int32_t kind = dest.GetKind();
  const bool v = GetBool();
  if (kind == kvlTYPE_BOOL || kind == kvlTYPE_VARIANT) return true;
  if (IsIntKind(kind)) {
    SetInt(v ? 1 : 0);
    return true;
  }
  if (kind == kvlTYPE_FLOAT) {
    SetFloat(v ? 1.0f : 0.0f);
    return true;
  }
  if (kind == kvlTYPE_STRING) {
    SetString(kvlBoolToString(v));
    return true;
  }
  return false;
}

bool kvlVAL::ConvertFloatTo(const kvlTYPE_INFO &dest) {
  const int32_t kind = dest.GetKind();
  const float v = GetFloat();
  if (kind == kvlTYPE_FLOAT || kind == kvlTYPE_VARIANT) return true;
  if (IsIntKind(kind)) {
    SetInt(kvlFloatToInt(v));
    return true;
  }
  if (kind == kvlTYPE_STRING) {
    char text[350];
    std::snprintf(text, sizeof(text), "%g", double(v));
    SetString(text);
    return true;
  }
  return false;  // float to bool has no conversion
}

bool kvlVAL::ConvertStringTo(const kvlTYPE_INFO &dest) {
  const int32_t kind = dest.GetKind();
  return kind == kvlTYPE_STRING || kind == kvlTYPE_VARIANT;
}

bool kvlVAL::ConvertScalarTo(kvlCONTEXT *context, int32_t tag, const kvlTYPE_INFO &dest) {
  bool ok = false;
  switch (tag) {
    case kvlVAL_INT: ok = ConvertIntTo(dest); break;
    case kvlVAL_BOOL: ok = ConvertBoolTo(dest); break;
    case kvlVAL_FLOAT: ok = ConvertFloatTo(dest); break;
    case kvlVAL_STRING: ok = ConvertStringTo(dest); break;
    default: break;
  }
  if (ok) return false;
  return kvlReportConversionError(context, kvlTypeOfValue(*this), dest);
}

bool kvlVAL::ConvertObjectTo(kvlCONTEXT *context, const kvlTYPE_INFO &dest) {
  switch (dest.GetKind()) {
    case kvlTYPE_INT:
    case kvlTYPE_BOOL:
    case kvlTYPE_FLOAT:
    case kvlTYPE_ENUM: return kvlReportConversionError(context, kvlTypeOfValue(*this), dest);
    case kvlTYPE_STRING: {
      const kvlOBJ_REF keep = GetObjRef();  // ToString may drop the value's own reference
      dsSTRING text;
      if (kvlObjRefToString(keep, text)) return true;
      SetString(static_cast<dsSTRING &&>(text));
      return false;
    }
    case kvlTYPE_CLASS:
    case kvlTYPE_DELEGATE: return kvlCheckObjectConversion(context, *this, dest);
    default: return false;
  }
}

bool kvlVAL::ConvertTo(kvlCONTEXT *context, const kvlTYPE_INFO &dest) {
  if (tag_ == kvlVAL_OBJECT) return ConvertObjectTo(context, dest);
  if (tag_ >= kvlVAL_INT && tag_ <= kvlVAL_STRING) return ConvertScalarTo(context, tag_, dest);
  if (dest.GetKind() == kvlTYPE_VARIANT) return false;
  return kvlReportConversionError(context, kvlTypeOfValue(*this), dest);
}

bool kvlReportConversionError(kvlCONTEXT *, const kvlTYPE_INFO &valueType, const kvlTYPE_INFO &destType) {
  return kvlReportRuntimeErrorF("Can't convert value of type '%s' to type '%s'", valueType.ToString().CStr(),
                                destType.ToString().CStr());
}

bool kvlCheckObjectConversion(kvlCONTEXT *, const kvlVAL &value, const kvlTYPE_INFO &dest) {
  const kvlTYPE_INFO valueType = kvlTypeOfValue(value);
  const uint8_t code = kvlTypeConversion(dest, valueType);
  if ((code & 1) && (code & 4)) return false;
  return kvlReportRuntimeErrorF("ToString failed: can't convert object value of class '%s' to class '%s'",
                                valueType.ToString().CStr(), dest.ToString().CStr());
}
