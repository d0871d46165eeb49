// Global natives of named objects (HasObject, FindObject,
// CreateObjectByClassName, DestroyObjectByName, GetGlobalObject),
// CreateTypeInfo, and the one table through which every global native is
// bound when the script library declares it.
#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_format.h"
#include "kvl/runtime/kvl_reflection.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/natives/kvl_global_natives.h"
#include "kvl/runtime/natives/kvl_native_args.h"
#include "kvl/runtime/natives/kvl_native_sig.h"

using namespace kvlNativeArgs;

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

kvlOBJ_REF kvlCreateObjectByClassName(kvlCONTEXT *context, const char *className, const char *objectName) {
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = system ? *system->FindClassByName(className ? className : "") : nullptr;
  if (!cls) {
    // Nothing to build the object from: say so rather than answer a silent null.
    kvlReportRuntimeErrorF("Can't create object of unknown class '%s'", className ? className : "");
    return kvlOBJ_REF();
  }
  cls->AddRef();  // the class stays while its constructor runs
  kvlOBJ_REF made;
  // Construct hook, the system's object hook, the name (a taken name leaves
  // the object unnamed with a warning) and the constructor, once. A
  // constructor that fails leaves its error pending and no object.
  system->MakeNamedObj(context, objectName, &cls, made);
  cls->Release();
  return made;
}

void kvlDestroyObjectByName(const char *name) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system || !name) return;
  // Our own reference keeps the block alive through its disposal, which
  // drops the name table's; the object goes when this one is the last.
  kvlOBJ_REF keep = *system->FindNamedObject(name);
  if (keep.IsDead()) return;
  system->DisposeObject(keep.Get());
}

// ---------------------------------------------------------------------------
// Thunks
// ---------------------------------------------------------------------------

bool kvlNativeHasObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  kvlSYSTEM *system = kvlGetSystem();
  result->SetBool(system && !system->FindNamedObject(String(args[0]).CStr())->IsDead());
  return PendingError();
}

bool kvlNativeFindObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  kvlSYSTEM *system = kvlGetSystem();
  result->SetObjRef(system ? *system->FindNamedObject(String(args[0]).CStr()) : kvlOBJ_REF());
  return PendingError();
}

bool kvlNativeCreateObjectByClassName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args,
                                      kvlVAL *result) {
  if (CountMismatch(context, argc, 2)) return true;
  kvlClearNativeError();
  result->SetObjRef(kvlCreateObjectByClassName(context, String(args[0]).CStr(), String(args[1]).CStr()));
  return PendingError();
}

bool kvlNativeDestroyObjectByName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  kvlDestroyObjectByName(String(args[0]).CStr());
  return PendingError();
}

bool kvlNativeGetGlobalObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (CountMismatch(context, argc, 0)) return true;
  kvlClearNativeError();
  kvlSYSTEM *system = kvlGetSystem();
  kvlCONTEXT *current = system ? system->GetCurrentContext() : nullptr;
  result->SetObjRef(current ? current->GetGlobalObject() : kvlOBJ_REF());
  return PendingError();
}

bool kvlNativeCreateTypeInfo(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (CountMismatch(context, argc, 1)) return true;
  kvlClearNativeError();
  const dsSTRING &name = String(args[0]);
  result->SetObjRef(kvlTypeInfoObjectByName(context, name.CStr(), name.Length()));
  return PendingError();
}

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

namespace {

// The script library declares GetFileBaseName under a name whose hash is
// this; the hash of "GetFileBaseName" itself is bound as well.
constexpr uint32_t kGetFileBaseNameLibraryHash = 0xFF477AC9u;

#define KVL_NATIVE(name, sig) {#name, kvlNameHash(#name), kvlNative##name, kvlCheckSig<sig>}
#define KVL_NATIVE_UNCHECKED(name) {#name, kvlNameHash(#name), kvlNative##name, nullptr}

const kvlGLOBAL_NATIVE g_natives[] = {
    // Arithmetic in degrees
    KVL_NATIVE(Cos, "f:f"),
    KVL_NATIVE(Sin, "f:f"),
    KVL_NATIVE(Tan, "f:f"),
    KVL_NATIVE(ATan, "f:f"),
    KVL_NATIVE(ATan2, "f:ff"),
    KVL_NATIVE(ACos, "f:f"),
    KVL_NATIVE(ASin, "f:f"),
    KVL_NATIVE(Pow, "f:ff"),
    KVL_NATIVE(LogN, "f:f"),
    KVL_NATIVE(SqrtFloat, "f:f"),
    KVL_NATIVE(Deg2Rad, "f:f"),
    KVL_NATIVE(Rad2Deg, "f:f"),
    KVL_NATIVE(FracFloat, "f:f"),
    KVL_NATIVE(IntFloat, "f:f"),
    KVL_NATIVE(RoundFloat, "f:ff"),
    KVL_NATIVE(AbsInt, "i:i"),
    KVL_NATIVE(AbsFloat, "f:f"),
    KVL_NATIVE(SignInt, "i:i"),
    KVL_NATIVE(SignFloat, "f:f"),
    KVL_NATIVE(MinInt, "i:ii"),
    KVL_NATIVE(MaxInt, "i:ii"),
    KVL_NATIVE(MinFloat, "f:ff"),
    KVL_NATIVE(MaxFloat, "f:ff"),
    KVL_NATIVE(ClampInt, "i:iii"),
    KVL_NATIVE(ClampFloat, "f:fff"),
    KVL_NATIVE(RemapFloat, "f:fffff"),
    // Random numbers and colours
    KVL_NATIVE(RndIntRange, "i:ii"),
    KVL_NATIVE(RndIntRangeSeed, "i:iiii"),
    KVL_NATIVE(RndIntMaxLimit, "i:"),
    KVL_NATIVE(RndFloatRange, "f:ff"),
    KVL_NATIVE(RndFloatRangeSeed, "f:ffii"),
    KVL_NATIVE(AdjustColor, "i:if"),
    // Strings
    KVL_NATIVE(GetStringLength, "i:s"),
    KVL_NATIVE(HasSubstring, "b:ss"),
    KVL_NATIVE(FindSubstring, "i:ss"),
    KVL_NATIVE(GetSubstring, "s:sii"),
    KVL_NATIVE(ReplaceString, "s:sss"),
    KVL_NATIVE(StringTrim, "s:s"),
    KVL_NATIVE(StringToUpperCase, "s:s"),
    KVL_NATIVE(StringToLowerCase, "s:s"),
    KVL_NATIVE(StringToUpperCaseUTF8, "s:s"),
    KVL_NATIVE(StringToLowerCaseUTF8, "s:s"),
    KVL_NATIVE(StringGetElement, "s:si"),
    KVL_NATIVE(StringSetElement, "s:sis"),
    KVL_NATIVE(StringTokenize, "a:ss"),
    // Paths
    KVL_NATIVE(PathName, "s:s"),
    {"GetFileBaseName", kGetFileBaseNameLibraryHash, kvlNativeGetFileBaseName, kvlCheckSig<"s:s">},
    // Named objects
    KVL_NATIVE(HasObject, "b:s"),
    KVL_NATIVE(FindObject, "o:s"),
    KVL_NATIVE(CreateObjectByClassName, "o:ss"),
    KVL_NATIVE(DestroyObjectByName, "v:s"),
    KVL_NATIVE(GetGlobalObject, "o:"),
    // Parsing and formatting
    KVL_NATIVE(StringToInt, "i:s"),
    KVL_NATIVE(StringToFloat, "f:s"),
    KVL_NATIVE(StringToBool, "b:s"),
    KVL_NATIVE_UNCHECKED(StringToEnum),
    KVL_NATIVE_UNCHECKED(GetClassConsts),
    KVL_NATIVE(GetObjectConsts, "a:o"),
    KVL_NATIVE_UNCHECKED(StringFormat),
    // Reflection
    KVL_NATIVE(CreateTypeInfo, "T:s"),
};

#undef KVL_NATIVE
#undef KVL_NATIVE_UNCHECKED

void AddBinding(kvlSYSTEM &system, uint32_t hash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker) {
  system.AddGlobalObjectCallback(hash, [hash, thunk, checker](kvlFUNC_SIGNATURE &function) {
    if (kvlCLASS *owner = function.GetOwner()) owner->BindFunction(hash, thunk, checker, nullptr);
  });
}

}  // namespace

const kvlGLOBAL_NATIVE *kvlGlobalNatives(int32_t &outCount) {
  outCount = int32_t(sizeof(g_natives) / sizeof(g_natives[0]));
  return g_natives;
}

void kvlRegisterGlobalNatives(kvlSYSTEM &system) {
  for (const kvlGLOBAL_NATIVE &n : g_natives) {
    AddBinding(system, n.hash, n.thunk, n.checker);
    const uint32_t byName = kvlNameHash(n.name);
    if (byName != n.hash) AddBinding(system, byName, n.thunk, n.checker);
  }
}
