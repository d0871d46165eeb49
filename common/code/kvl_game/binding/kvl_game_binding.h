// The conventions every native class and global function of the script game
// library is bound by: the failure report of a native, the native types a
// signature check knows, the generated thunks and signature checks, plain
// float fields as native vars, the stub setter of getter-only vars, the class
// binder of value classes, and the making of new objects of a bound class.
//
// A bound function is written as a plain C++ function; kvlGameThunk<&Fn> and
// kvlGameSigCheck<&Fn> are generated from its type. A method takes the host
// of self by reference as its first parameter. Parameters and results use
// int32_t, bool, float, dsSTRING, kvlVAL and kvlOBJ<HOST> (an object of the
// class bound to HOST, kept alive for the call).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_runtime.h"

// A native refusing its call: logs the message at error level on
// "kvl/errors" through the call's own log site, then makes the same text the
// pending native error (code 5) that the thunk reports to the script.
#define kvlGAME_FAIL(format, ...)                                                       \
  do {                                                                                \
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", format __VA_OPT__(, ) __VA_ARGS__);        \
    kvlSetNativeError(kvlERROR_RUNTIME,                                               \
                      dsSTRING::Format(format __VA_OPT__(, ) __VA_ARGS__).CStr());    \
  } while (0)

// The binding key of a member or class: the hash of the name scripts write,
// checked at compile time against the published key (a name that does not
// hash to it fails the build, so a typo cannot bind under a wrong key).
void kvlGameKeyMismatch();  // never defined: reaching it at compile time is the error
consteval uint32_t kvlGameKey(const char *name, uint32_t key) {
  if (kvlNameHash(name) != key) kvlGameKeyMismatch();
  return key;
}

// ---------------------------------------------------------------------------
// Objects of bound classes
// ---------------------------------------------------------------------------

// Every bound host class names its script class and signature type:
//   static constexpr uint32_t CLASS_HASH;  static constexpr const char *TYPE_NAME;
//   static dsWEAK_PTR<kvlCLASS> &Class();
template <class HOST>
class kvlOBJ {
public:
  kvlOBJ() = default;
  explicit kvlOBJ(kvlOBJ_REF r) : ref(static_cast<kvlOBJ_REF &&>(r)) {}

  // The live host: null for a null reference, a disposed object or an object
  // of another class (a script may pass a subclass, which shares the host).
  HOST *Host() const {
    if (ref.IsDead()) return nullptr;
    if (!kvlClassIsKindOf(ref->GetClass(), HOST::Class().Get())) return nullptr;
    return kvlGetNative<HOST>(ref);
  }
  bool IsNull() const { return ref.IsNull(); }

  kvlOBJ_REF ref;
};

// A new object of HOST's class with the class's own construct hook (null when
// the class is not bound or creation failed).
template <class HOST>
kvlOBJ<HOST> kvlMakeObj() {
  kvlOBJ<HOST> out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = HOST::Class().Get();
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);
  system->MakeObj(system->GetCurrentContext(), held, out.ref);
  kvlClassPtrRelease(held);
  return out;
}

// A new object of HOST's class whose host is built as a copy of value.
template <class HOST>
kvlOBJ<HOST> kvlMakeObj(const HOST &value) {
  kvlOBJ<HOST> out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = HOST::Class().Get();
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);
  kvlOBJECT_INIT init;
  const HOST *source = &value;
  init.nativeInit = [source](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) HOST(*source);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  };
  if (system->CreateObject(system->GetCurrentContext(), held, init, out.ref)) out.ref.Reset();
  kvlClassPtrRelease(held);
  return out;
}

// ---------------------------------------------------------------------------
// Native types as signature checks and thunks see them
// ---------------------------------------------------------------------------

// Matches(declared type) is the fast test by type kind (and class name hash);
// Name() is the native type's name for the by-name fall-back and messages.
template <class T>
struct kvlGAME_TYPE;

template <>
struct kvlGAME_TYPE<void> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_VOID; }
  static const char *Name() { return "void"; }
};
template <>
struct kvlGAME_TYPE<int32_t> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_INT || t.GetKind() == kvlTYPE_ENUM; }
  static const char *Name() { return "int"; }
  static int32_t Read(const kvlVAL &v) { return v.GetInt(); }
  static void Write(kvlVAL *out, int32_t value) { out->SetInt(value); }
};
template <>
struct kvlGAME_TYPE<bool> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_BOOL; }
  static const char *Name() { return "bool"; }
  static bool Read(const kvlVAL &v) { return v.GetBool(); }
  static void Write(kvlVAL *out, bool value) { out->SetBool(value); }
};
template <>
struct kvlGAME_TYPE<float> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_FLOAT; }
  static const char *Name() { return "float"; }
  static float Read(const kvlVAL &v) { return v.GetFloat(); }
  static void Write(kvlVAL *out, float value) { out->SetFloat(value); }
};
template <>
struct kvlGAME_TYPE<dsSTRING> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_STRING; }
  static const char *Name() { return "dsSTRING"; }
  static const dsSTRING &Read(const kvlVAL &v) { return v.GetString(); }
  static void Write(kvlVAL *out, const dsSTRING &value) { out->SetString(value.CStr()); }
};
template <>
struct kvlGAME_TYPE<kvlVAL> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_VARIANT; }
  static const char *Name() { return "kvlVAL"; }
  static const kvlVAL &Read(const kvlVAL &v) { return v; }
  static void Write(kvlVAL *out, const kvlVAL &value) { out->Assign(value); }
};
// An object of any class: either object-reference kind is accepted.
template <>
struct kvlGAME_TYPE<kvlOBJ_REF> {
  static bool Matches(const kvlTYPE_INFO &t) {
    return t.GetKind() == kvlTYPE_CLASS || t.GetKind() == kvlTYPE_DELEGATE;
  }
  static const char *Name() { return "kvlOBJ_REF"; }
  static kvlOBJ_REF Read(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF(); }
  static void Write(kvlVAL *out, const kvlOBJ_REF &value) {
    if (value.IsNull()) out->SetNullObj();
    else out->SetObjRef(value);
  }
};
template <class HOST>
struct kvlGAME_TYPE<kvlOBJ<HOST>> {
  static bool Matches(const kvlTYPE_INFO &t) {
    return t.GetKind() == kvlTYPE_CLASS && kvlNameHash(t.GetName().CStr()) == HOST::CLASS_HASH;
  }
  static const char *Name() { return HOST::TYPE_NAME; }
  static kvlOBJ<HOST> Read(const kvlVAL &v) {
    return kvlOBJ<HOST>(v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF());
  }
  static void Write(kvlVAL *out, const kvlOBJ<HOST> &value) {
    if (value.ref.IsNull()) out->SetNullObj();
    else out->SetObjRef(value.ref);
  }
};

template <class T>
using kvlGAME_PARAM = kvlGAME_TYPE<std::remove_cvref_t<T>>;

// ---------------------------------------------------------------------------
// Signature checks
// ---------------------------------------------------------------------------

namespace kvlGameDetail {

// The declared type's own text, for the by-name comparison.
bool TypeNameIs(const kvlTYPE_INFO &declared, const char *nativeName);

template <class T>
bool CheckReturn(kvlFUNC_SIGNATURE &f, const kvlSIGNATURE *sig) {
  const kvlTYPE_INFO *declared = sig ? &sig->GetReturnType() : nullptr;
  if (declared && kvlGAME_PARAM<T>::Matches(*declared)) return false;
  if (declared && TypeNameIs(*declared, kvlGAME_PARAM<T>::Name())) return false;
  return f.CheckReturnType(kvlGAME_PARAM<T>::Name());
}

template <class T>
bool CheckParam(kvlFUNC_SIGNATURE &f, const kvlSIGNATURE *sig, int32_t index) {
  const kvlTYPE_INFO *declared = sig && index < sig->GetParamCount() ? &sig->GetParam(index) : nullptr;
  if (declared && kvlGAME_PARAM<T>::Matches(*declared)) return false;
  if (declared && TypeNameIs(*declared, kvlGAME_PARAM<T>::Name())) return false;
  return f.CheckArgType(index, kvlGAME_PARAM<T>::Name());
}

template <class R, class... A>
bool CheckSignature(kvlFUNC_SIGNATURE &f) {
  if (f.CheckArgCount(int32_t(sizeof...(A)))) return true;
  const kvlSIGNATURE *sig = f.GetDecl() ? f.GetDecl()->signature : nullptr;
  if (CheckReturn<R>(f, sig)) return true;
  int32_t index = 0;
  bool failed = false;
  // Stops at the first mismatch, as the check of each parameter reports it.
  ((failed = failed || CheckParam<A>(f, sig, index++)), ...);
  return failed;
}

// What a bound function pointer is made of.
template <class F>
struct FN_TRAITS;
template <class R, class... A>
struct FN_TRAITS<R (*)(A...)> {
  using RESULT = R;
  static constexpr bool METHOD = false;
  static bool Check(kvlFUNC_SIGNATURE &f) { return CheckSignature<R, A...>(f); }
};
template <class R, class H, class... A>
  requires std::is_base_of_v<kvlNATIVE_HOST, H>
struct FN_TRAITS<R (*)(H &, A...)> {
  using RESULT = R;
  static constexpr bool METHOD = true;
  using HOST = H;
  static bool Check(kvlFUNC_SIGNATURE &f) { return CheckSignature<R, A...>(f); }
};

template <auto FN, class R, class... A, size_t... I>
void Invoke(kvlVAL *args, kvlVAL *result, std::index_sequence<I...>, R (*)(A...)) {
  if constexpr (std::is_void_v<R>) FN(kvlGAME_PARAM<A>::Read(args[I])...);
  else kvlGAME_PARAM<R>::Write(result, FN(kvlGAME_PARAM<A>::Read(args[I])...));
}
template <auto FN, class R, class H, class... A, size_t... I>
void InvokeMethod(H &host, kvlVAL *args, kvlVAL *result, std::index_sequence<I...>, R (*)(H &, A...)) {
  if constexpr (std::is_void_v<R>) FN(host, kvlGAME_PARAM<A>::Read(args[I])...);
  else kvlGAME_PARAM<R>::Write(result, FN(host, kvlGAME_PARAM<A>::Read(args[I])...));
}
template <class R, class... A>
constexpr int32_t Arity(R (*)(A...)) {
  return int32_t(sizeof...(A));
}
template <class R, class H, class... A>
  requires std::is_base_of_v<kvlNATIVE_HOST, H>
constexpr int32_t Arity(R (*)(H &, A...)) {
  return int32_t(sizeof...(A));
}

}  // namespace kvlGameDetail

// The bind-time check of a bound function against its script declaration:
// the argument count, then the result and each parameter by type kind, by
// name when the kind differs; true on a mismatch.
template <auto FN>
bool kvlGameSigCheck(kvlFUNC_SIGNATURE &f) {
  return kvlGameDetail::FN_TRAITS<decltype(FN)>::Check(f);
}

// The thunk scripts call: the count, the host of a method, the pending error
// cleared, the function run, its result stored; true when it raised an error.
template <auto FN>
bool kvlGameThunk(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  using TRAITS = kvlGameDetail::FN_TRAITS<decltype(FN)>;
  constexpr int32_t expected = kvlGameDetail::Arity(FN);
  if (argc != expected) return context->ReportArgCountMismatch(argc, expected);
  if constexpr (TRAITS::METHOD) {
    auto *host = kvlGetNative<typename TRAITS::HOST>(self);
    if (!host || self->IsDisposed()) return kvlReportNullHost(context, self);
    kvlClearNativeError();
    kvlGameDetail::InvokeMethod<FN>(*host, args, result, std::make_index_sequence<size_t(expected)>(), FN);
  } else {
    kvlClearNativeError();
    kvlGameDetail::Invoke<FN>(args, result, std::make_index_sequence<size_t(expected)>(), FN);
  }
  return kvlGetNativeError().code != kvlERROR_NONE;
}

// ---------------------------------------------------------------------------
// Native vars
// ---------------------------------------------------------------------------

// Var flags of the member records.
constexpr int32_t kvlGAME_VAR_COMPUTED = 0;
constexpr int32_t kvlGAME_VAR_FIELD = 1;
constexpr int32_t kvlGAME_VAR_GETTER_ONLY = 3;

// Logs and raises "Stub setter called for getter-only native var '%s.%s' "
// (class, member; the trailing space is part of the text); true.
bool kvlGameStubSetter(kvlCONTEXT *context, kvlOBJECT *object, int32_t memberIndex, kvlVAL *value);

// A float field of the host as a read/write var. An object without a live host
// is refused with the null-host report rather than read through.
template <class HOST, float HOST::*FIELD>
bool kvlGameGetFloat(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  HOST *host = kvlGetNative<HOST>(object);
  if (!host) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  out->SetFloat(host->*FIELD);
  return false;
}
template <class HOST, float HOST::*FIELD>
bool kvlGameSetFloat(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  HOST *host = kvlGetNative<HOST>(object);
  if (!host) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  host->*FIELD = value->GetFloat();
  return false;
}

// A computed var from a getter function GET(HOST &) and a setter SET(HOST &, T).
template <auto GET>
bool kvlGameGetter(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  using TRAITS = kvlGameDetail::FN_TRAITS<decltype(GET)>;
  auto *host = kvlGetNative<typename TRAITS::HOST>(object);
  if (!host) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  kvlGAME_PARAM<typename TRAITS::RESULT>::Write(out, GET(*host));
  return kvlGetNativeError().code != kvlERROR_NONE;
}
template <auto SET, class T>
bool kvlGameSetter(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  using TRAITS = kvlGameDetail::FN_TRAITS<decltype(SET)>;
  auto *host = kvlGetNative<typename TRAITS::HOST>(object);
  if (!host) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  SET(*host, kvlGAME_PARAM<T>::Read(*value));
  return kvlGetNativeError().code != kvlERROR_NONE;
}

// ---------------------------------------------------------------------------
// Class binders
// ---------------------------------------------------------------------------

// The object-created callable of classes whose natives need nothing at
// creation: holds the object for the call and lets it go.
bool kvlGameObjectCreated(kvlOBJECT *object);

template <class HOST>
bool kvlGameConstructHost(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) HOST();
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}
template <class HOST>
uint32_t kvlGameHostSize() {
  return uint32_t(sizeof(HOST));
}
inline uint32_t kvlGameHostAlign() { return 8; }

// The hooks of a class whose native part is a default-constructed HOST:
// the host built in place, its size and alignment, and the common
// object-created callable.
template <class HOST>
void kvlGameSetHostHooks(kvlCLASS &cls) {
  cls.SetNativeHooks(kvlGameConstructHost<HOST>, kvlGameHostSize<HOST>, kvlGameHostAlign);
  cls.SetCreateHook(kvlGameObjectCreated);
}

// The binder of a value class: keeps the class in HOST's weak handle,
// installs the hooks and the object-created callable, then binds TABLE (a
// kvlMEMBER_TABLE built once, on first use). The result is the table's.
template <class HOST, class TABLE>
bool kvlGameBindClass(kvlCLASS &cls) {
  HOST::Class().Set(&cls);
  kvlGameSetHostHooks<HOST>(cls);
  static TABLE table;
  return kvlBindMemberTable(table, cls);
}
template <class HOST, class TABLE>
void kvlGameClassBinder(kvlCLASS &cls) {
  kvlGameBindClass<HOST, TABLE>(cls);
}

// Registers the binder of a global function on __global under its hash.
template <auto FN>
void kvlGameRegisterGlobal(kvlSYSTEM *system, uint32_t hash) {
  system->AddGlobalObjectCallback(hash, [hash](kvlFUNC_SIGNATURE &f) {
    f.GetOwner()->BindFunction(hash, kvlGameThunk<FN>, kvlGameSigCheck<FN>, nullptr);
  });
}

// The teardown of a bound class: its class-loaded binders go and its weak
// handle is cleared.
void kvlGameUnbindClass(uint32_t classHash, dsWEAK_PTR<kvlCLASS> &cls);
