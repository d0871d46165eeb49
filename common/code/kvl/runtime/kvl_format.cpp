// Parse, format and enum natives, and the helpers behind them.
#include "kvl/runtime/kvl_format.h"

#include <cstdio>
#include <cstring>

#include "common/ds/ds_format_check.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

int32_t kvlParseInt(const char *text) {
  if (!text) text = "";
  const bool hex = std::strlen(text) > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  int value = 0;
  const int read = hex ? std::sscanf(text, "%x", reinterpret_cast<unsigned *>(&value)) : std::sscanf(text, "%d", &value);
  if (read != 1) {
    kvlReportRuntimeErrorF("Attempt to parse incorrect string '%s' to int", text);
    return 0;
  }
  return value;
}

float kvlParseFloat(const char *text) {
  if (!text) text = "";
  float value = 0.0f;
  if (std::sscanf(text, "%f", &value) != 1) {
    kvlReportRuntimeErrorF("Attempt to parse incorrect string '%s' to float", text);
    return 0.0f;
  }
  return value;
}

bool kvlParseBool(const char *text) {
  if (!text) text = "";
  dsSTRING lower;
  dsSTRING(text).GetLower(lower);
  lower.Trim();
  if (lower == "true") return true;
  if (lower == "false") return false;
  kvlReportRuntimeErrorF("Attempt to parse incorrect string '%s' to bool", text);
  return false;
}

// ---------------------------------------------------------------------------
// Enum constants
// ---------------------------------------------------------------------------

namespace {
const kvlCONST *ConstAt(const kvlCLASS *cls, int32_t index) {
  const kvlMEMBER *m = cls->GetMember(index);
  return m && m->kind == kvlMEMBER_KIND_CONST ? static_cast<const kvlCONST *>(m->descriptor) : nullptr;
}
}  // namespace

bool kvlEnumFindValueName(const kvlTYPE_INFO &enumType, int32_t value, dsSTRING &outName) {
  const kvlCLASS *cls = enumType.GetClass();
  if (!cls) return false;
  for (int32_t i = 0; i < cls->GetMemberCount(); ++i) {
    const kvlCONST *c = ConstAt(cls, i);
    if (c && c->value.GetTag() == kvlVAL_INT && c->value.GetInt() == value) {
      outName = cls->GetMemberName(i);
      return true;
    }
  }
  return false;
}

dsSTRING kvlEnumValueName(const kvlTYPE_INFO &enumType, int32_t value) {
  dsSTRING name;
  if (kvlEnumFindValueName(enumType, value, name)) return name;
  return dsSTRING::Format("%d", value);
}

bool kvlTYPE_INFO::ParseEnumValue(const char *text, kvlVAL &result) const {
  if (!text) text = "";
  int number = 0;
  if (std::sscanf(text, "%d", &number) == 1) {
    result.SetInt(number);
    return false;
  }
  const kvlCLASS *cls = GetClass();
  const int32_t index = cls ? cls->FindMemberByName(text) : -1;
  const kvlCONST *c = cls ? ConstAt(cls, index) : nullptr;
  if (!c) {
    const char *file = cls ? cls->GetModuleName().CStr() : "";
    return kvlReportRuntimeErrorF("Attempt to parse incorrect string '%s' to enum. In File: %s", text, file ? file : "");
  }
  if (&result != &c->value) result.Assign(c->value);
  return false;
}

// ---------------------------------------------------------------------------
// Constant lists
// ---------------------------------------------------------------------------

namespace {
kvlOBJ_REF NewVariantArray() {
  kvlTYPE_INFO variantType;
  variantType.InitVariant();
  return kvlArrayCreateOfType(variantType);
}
}  // namespace

kvlOBJ_REF kvlMakeConstValuesArray(const kvlCLASS *cls) {
  kvlOBJ_REF out = NewVariantArray();
  kvlARRAY *array = kvlArrayFromRef(out);
  if (!array || !cls) return out;
  for (int32_t i = 0; i < cls->GetMemberCount(); ++i)
    if (const kvlCONST *c = ConstAt(cls, i)) array->Append(c->value);
  return out;
}

kvlOBJ_REF kvlObjectConstValues(const kvlOBJ_REF &object) {
  if (object.IsDead()) return NewVariantArray();
  return kvlMakeConstValuesArray(object->GetClass());
}

// ---------------------------------------------------------------------------
// Natives
// ---------------------------------------------------------------------------

namespace {

const char *TextArg(const kvlVAL &v) { return v.GetTag() == kvlVAL_STRING ? v.GetString().CStr() : ""; }

bool CountMismatch(kvlCONTEXT *context, int32_t argc, int32_t expected) {
  if (argc == expected) return false;
  if (context) return context->ReportArgCountMismatch(argc, expected);
  return kvlReportRuntimeErrorF("Arguments provided %d, expected %d", argc, expected);
}

bool PendingError() { return kvlGetNativeError().code != 0; }

}  // namespace

bool kvlNativeStringToInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetInt(kvlParseInt(TextArg(args[0])));
  return PendingError();
}

bool kvlNativeStringToFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetFloat(kvlParseFloat(TextArg(args[0])));
  return PendingError();
}

bool kvlNativeStringToBool(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetBool(kvlParseBool(TextArg(args[0])));
  return PendingError();
}

bool kvlNativeStringToEnum(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  // Bound without a count check by the library's declaration; a native
  // caller with too few values still gets an error, not a read past them.
  if (argc < 2) return kvlReportRuntimeErrorF("Arguments provided %d, expected %d", argc, 2);
  const kvlTYPE_INFO *t = args[0].GetTag() == kvlVAL_TYPE_INFO ? args[0].GetTypeRef().Get() : nullptr;
  if (!t || t->GetKind() != kvlTYPE_ENUM) {
    const dsSTRING text = t ? t->ToString() : kvlTypeOfValue(args[0]).ToString();
    return kvlReportRuntimeErrorF("Attempt to parse incorrect enum type '%s'", text.CStr());
  }
  const dsSTRING text(TextArg(args[1]));
  return t->ParseEnumValue(text.CStr(), *result);
}

bool kvlNativeGetClassConsts(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  const kvlTYPE_INFO *t = argc >= 1 && args[0].GetTag() == kvlVAL_TYPE_INFO ? args[0].GetTypeRef().Get() : nullptr;
  const bool hasClass = t && (t->GetKind() == kvlTYPE_ENUM || t->GetKind() == kvlTYPE_CLASS);
  result->SetObjRef(kvlMakeConstValuesArray(hasClass ? t->GetClass() : nullptr));
  return false;
}

bool kvlNativeGetObjectConsts(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  result->SetObjRef(kvlObjectConstValues(args[0].GetObjRef()));
  return PendingError();
}

namespace {

// The length characters a conversion may carry; the value is passed at its
// own width, so they are dropped from the piece handed to the C formatter.
bool IsLengthChar(char c) { return std::strchr("lhjztLI", c) != nullptr; }

// Formats one conversion spec ("%-08.3f" without length characters) with
// one value into out.
void AppendConversion(dsSTRING &out, const char *spec, size_t specLength, const kvlVAL &value, int32_t kind) {
  char piece[64];
  size_t n = 0;
  for (size_t i = 0; i < specLength && n + 1 < sizeof(piece); ++i) {
    // "I64", "I32": the digits after I belong to the length, not the width.
    if (spec[i] == 'I') {
      while (i + 1 < specLength && spec[i + 1] >= '0' && spec[i + 1] <= '9') ++i;
      continue;
    }
    if (!IsLengthChar(spec[i])) piece[n++] = spec[i];
  }
  piece[n] = 0;
  switch (kind) {
    case dsFORMAT_ARG_INT:
      out += dsSTRING::Format(piece, value.GetTag() == kvlVAL_BOOL ? (value.GetBool() ? 1 : 0) : int(value.GetInt()));
      break;
    case dsFORMAT_ARG_FLOAT: out += dsSTRING::Format(piece, double(value.GetFloat())); break;
    case dsFORMAT_ARG_STRING: out += dsSTRING::Format(piece, value.GetString().CStr()); break;
    default: break;
  }
}

}  // namespace

bool kvlNativeStringFormat(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc < 1) return kvlReportRuntimeErrorF("Arguments provided %d, expected %d", argc, 1);
  const dsSTRING format(TextArg(args[0]));
  const kvlVAL *values = args + 1;
  int32_t count = argc - 1;
  // Trailing null objects are dropped: a null passed for a missing value
  // then shows as a count mismatch.
  while (count > 0 && values[count - 1].GetTag() == kvlVAL_OBJECT && values[count - 1].IsDeadObject()) --count;

  dsFORMAT_ARG_KINDS provided;
  if (count > kvlFORMAT_MAX_VALUES) {
    const dsSTRING why = dsSTRING::Format("too many values (%d, at most %d)", count, kvlFORMAT_MAX_VALUES);
    return kvlReportRuntimeErrorF("Error building kvlVAL arguments list: %s (for format string '%s')", why.CStr(),
                                  format.CStr());
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t tag = values[i].GetTag();
    int32_t kind;
    if (tag == kvlVAL_INT || tag == kvlVAL_BOOL) kind = dsFORMAT_ARG_INT;
    else if (tag == kvlVAL_FLOAT) kind = dsFORMAT_ARG_FLOAT;
    else if (tag == kvlVAL_STRING) kind = dsFORMAT_ARG_STRING;
    else {
      const char *name = kvlValTagName(tag);
      const dsSTRING why = dsSTRING::Format("Invalid kvlVAL type: %s", name ? name : "unknown");
      return kvlReportRuntimeErrorF("Error building kvlVAL arguments list: %s (for format string '%s')", why.CStr(),
                                    format.CStr());
    }
    provided.kinds[provided.count++] = kind;
  }

  dsFORMAT_ARG_KINDS required;
  dsSTRING message;
  if (!dsCheckFormatString(format, required, message)) return kvlReportRuntimeErrorF("%s", message.CStr());
  if (!dsCheckFormatArgs(format, required, provided, message)) return kvlReportRuntimeErrorF("%s", message.CStr());
  if (required.count == 0) {
    result->SetString(format.CStr());  // no conversions: "%%" stays as written
    return false;
  }

  dsSTRING out;
  int32_t next = 0;
  for (const char *p = format.CStr(); *p;) {
    if (*p != '%') {
      const char *run = p;
      while (*p && *p != '%') ++p;
      out += dsSTRING_REF(run, int32_t(p - run));
      continue;
    }
    if (p[1] == '%') {
      out += "%";
      p += 2;
      continue;
    }
    const char *spec = p++;
    while (*p && std::strchr("0123456789.-+# lhjztLI", *p)) ++p;
    if (!*p) break;  // the checker refuses a format that ends inside a conversion
    ++p;
    const int32_t kind = required.kinds[next];
    if (kind != dsFORMAT_ARG_INT && kind != dsFORMAT_ARG_FLOAT && kind != dsFORMAT_ARG_STRING)
      return kvlReportRuntimeErrorF("Invalid format string type: '%s'", dsFormatArgKindName(kind));
    AppendConversion(out, spec, size_t(p - spec), values[next], kind);
    ++next;
  }
  result->SetString(static_cast<dsSTRING &&>(out));
  return false;
}
