// The global natives every script can call: arithmetic in degrees, the two
// process-wide random generators, clamping and remapping, string helpers,
// path helpers, named objects, and CreateTypeInfo. Each binds by the name
// hash of its script declaration when the global function is loaded.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"

class kvlSYSTEM;

// One global native: the name scripts declare, the hash it binds under, its
// native and its bind-time check (null: bound without a check).
struct kvlGLOBAL_NATIVE {
  const char *name;
  uint32_t hash;
  kvlNATIVE_THUNK thunk;
  kvlSIGNATURE_CHECKER checker;
};

// Every global native in binding order (the parse and format natives
// included); count in outCount.
const kvlGLOBAL_NATIVE *kvlGlobalNatives(int32_t &outCount);
// Registers one global-object callback per entry (and, for an entry whose
// published hash is not its name's, one more under the name's hash).
void kvlRegisterGlobalNatives(kvlSYSTEM &system);

// The generator states, seeded from the millisecond clock at start-up and
// never reset by scripts. Exposed so tests can set a known state.
uint32_t &kvlRandomIntState();
uint32_t &kvlRandomFloatState();

// The bodies the thunks share with native callers.
float kvlRoundFloat(float value, float step);
int32_t kvlClampInt(int32_t value, int32_t a, int32_t b);
float kvlClampFloat(float value, float a, float b);
float kvlRemapFloat(float x, float inA, float inB, float outA, float outB);
int32_t kvlAdjustColor(int32_t color, float factor);
int32_t kvlRndIntRangeSeed(int32_t min, int32_t max, int32_t seed, int32_t skip);
float kvlRndFloatRangeSeed(float min, float max, int32_t seed, int32_t skip);
// Everything up to and including the last '|' (the whole text without one,
// or when it is the last character).
dsSTRING kvlPathName(const dsSTRING &text);
// The file name after the last separator (or ':'), cut at its last '.'.
dsSTRING kvlFileBaseName(const dsSTRING &path);
// A new object of the named class, registered under objectName when that is
// not empty; null with a script error when no class has the name.
kvlOBJ_REF kvlCreateObjectByClassName(kvlCONTEXT *context, const char *className, const char *objectName);
// Disposes the object registered under the name; nothing for an unknown name.
void kvlDestroyObjectByName(const char *name);

// Thunks, in the native-call shape.
// Math
bool kvlNativeCos(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeSin(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeTan(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeATan(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeATan2(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeACos(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeASin(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativePow(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeLogN(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeSqrtFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeDeg2Rad(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRad2Deg(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeFracFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeIntFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRoundFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeAbsInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeAbsFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeSignInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeSignFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeMinInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeMaxInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeMinFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeMaxFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeClampInt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeClampFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRemapFloat(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// Random numbers and colours
bool kvlNativeRndIntRange(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRndIntRangeSeed(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRndIntMaxLimit(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRndFloatRange(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeRndFloatRangeSeed(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeAdjustColor(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// Strings and paths
bool kvlNativeGetStringLength(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeHasSubstring(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeFindSubstring(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeGetSubstring(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeReplaceString(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringTrim(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToUpperCase(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToLowerCase(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToUpperCaseUTF8(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringToLowerCaseUTF8(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringGetElement(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringSetElement(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeStringTokenize(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativePathName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeGetFileBaseName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// Named objects
bool kvlNativeHasObject(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeFindObject(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeCreateObjectByClassName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args,
                                      kvlVAL *result);
bool kvlNativeDestroyObjectByName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
bool kvlNativeGetGlobalObject(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
// Reflection
bool kvlNativeCreateTypeInfo(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result);
