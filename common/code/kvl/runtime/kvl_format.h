// Text to values and values to text for scripts: the parse natives
// (StringToInt, StringToFloat, StringToBool, StringToEnum), StringFormat,
// the constant lists GetClassConsts / GetObjectConsts, and the name of an
// enum constant from its value.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlSYSTEM;

// Parsing. Each raises "Attempt to parse incorrect string '%s' to int"
// (float, bool) on failure and then answers 0, 0.0 or false. A text of more
// than two characters that starts with 0x or 0X is read as hexadecimal.
int32_t kvlParseInt(const char *text);
float kvlParseFloat(const char *text);
// Lower-cased and trimmed, "true" or "false".
bool kvlParseBool(const char *text);

// Enum constants. The name of the first constant of the enum's class whose
// int equals the value; false (name untouched) when none does.
bool kvlEnumFindValueName(const kvlTYPE_INFO &enumType, int32_t value, dsSTRING &outName);
// The same name, or the value in decimal.
dsSTRING kvlEnumValueName(const kvlTYPE_INFO &enumType, int32_t value);

// A new array<variant> holding copies of the class's constants in member
// order (empty for no class); kvlObjectConstValues does it for the class of
// a live object, an empty array for a null or disposed one.
kvlOBJ_REF kvlMakeConstValuesArray(const kvlCLASS *cls);
kvlOBJ_REF kvlObjectConstValues(const kvlOBJ_REF &object);

// The most values StringFormat takes after its format: one argument kind per
// value, as many as a format may have conversions.
constexpr int32_t kvlFORMAT_MAX_VALUES = 16;

// The natives, in the native-call shape. StringToInt, StringToFloat and
// StringToBool store their result even when the parse failed.
bool kvlNativeStringToInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToBool(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// (enum type as a type-info value, text)
bool kvlNativeStringToEnum(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// (type-info value)
bool kvlNativeGetClassConsts(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// (object)
bool kvlNativeGetObjectConsts(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// (format, values...): at most kvlFORMAT_MAX_VALUES values; more raise an
// error instead of overrunning the list of argument kinds.
bool kvlNativeStringFormat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);

// They are bound with the other global natives (natives/kvl_global_natives.h).
