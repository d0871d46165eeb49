// The engine script library's shared helpers and value hooks.
#include "gs/kvl/gs_kvl_lib.h"

#include <cstdarg>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_water_query.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {
gsKVL_VALUE_HOOKS g_hooks;
}  // namespace

void gsKvlSetValueHooks(const gsKVL_VALUE_HOOKS &hooks) { g_hooks = hooks; }
const gsKVL_VALUE_HOOKS &gsKvlValueHooks() { return g_hooks; }

bool gsKvlReadVector3d(const kvlOBJ_REF &object, m3dV &out) {
  return !object.IsDead() && g_hooks.readVector3d && g_hooks.readVector3d(object, out);
}

bool gsKvlReadVector3d(const kvlVAL &value, m3dV &out) {
  if (value.GetTag() != kvlVAL_OBJECT) return false;
  return gsKvlReadVector3d(kvlObjRefMake(value.GetObject()), out);
}

kvlOBJ_REF gsKvlMakeVector3d(const m3dV &value) {
  return g_hooks.makeVector3d ? g_hooks.makeVector3d(value) : kvlOBJ_REF();
}

bool gsKvlFail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  return kvlReportRuntimeError(text.CStr());
}

namespace {

// One token of a signature text: the kind it accepts, the class or
// enumeration hash for those, and the native type's name for the message.
struct SIG_TOKEN {
  char letter = 0;  // v i b f s o x, or 'c' (class) / 'e' (enumeration)
  uint32_t hash = 0;
  dsSTRING name;
};

// Reads the token at text and moves past it; false at the end or on a
// malformed token (a fault of the table, never of a script).
bool NextToken(const char *&text, SIG_TOKEN &out) {
  if (!text || !*text || *text == ':') return false;
  const char open = *text;
  if (open != '<' && open != '[') {
    out.letter = *text++;
    out.hash = 0;
    switch (out.letter) {
      case 'v': out.name = "void"; break;
      case 'i': out.name = "int"; break;
      case 'b': out.name = "bool"; break;
      case 'f': out.name = "float"; break;
      case 's': out.name = "dsSTRING"; break;
      case 'o': out.name = "kvlOBJ_REF"; break;
      case 'x': out.name = "kvlVAL"; break;
      default: return false;
    }
    return true;
  }
  const char close = open == '<' ? '>' : ']';
  const char *eq = nullptr;
  const char *p = text + 1;
  int32_t depth = 0;  // a type name may itself hold "<...>"
  for (; *p && !(*p == close && depth == 0); ++p) {
    if (*p == '<') ++depth;
    else if (*p == '>') --depth;
    else if (*p == '=' && depth == 0) eq = p;
  }
  if (!*p || !eq || p - eq != 9) return false;
  uint32_t hash = 0;
  for (const char *h = eq + 1; h < p; ++h) {
    const char c = *h;
    const uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0')
                           : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                                                  : 16u;
    if (digit > 15) return false;
    hash = hash * 16 + digit;
  }
  out.letter = open == '<' ? 'c' : 'e';
  out.hash = hash;
  out.name = dsSTRING::Format("%.*s", int(eq - text - 1), text + 1);
  text = p + 1;
  return true;
}

bool Accepts(const SIG_TOKEN &token, const kvlTYPE_INFO &type) {
  const int32_t kind = type.GetKind();
  switch (token.letter) {
    case 'v': return kind == kvlTYPE_VOID;
    case 'i': return kind == kvlTYPE_INT || kind == kvlTYPE_ENUM;
    case 'b': return kind == kvlTYPE_BOOL;
    case 'f': return kind == kvlTYPE_FLOAT;
    case 's': return kind == kvlTYPE_STRING;
    case 'o': return kind == kvlTYPE_CLASS || kind == kvlTYPE_DELEGATE;
    case 'x': return kind == kvlTYPE_VARIANT || kind == kvlTYPE_UNDEF;
    case 'c': return kind == kvlTYPE_CLASS && kvlNameHash(type.GetName().CStr()) == token.hash;
    case 'e': return kind == kvlTYPE_ENUM && kvlNameHash(type.GetName().CStr()) == token.hash;
    default: return false;
  }
}

// A declaration that failed its check: the runtime logged the mismatch and
// left it pending; it is raised to critical on the binding channel here.
void LogMismatch() {
  apLOG(apLOG_LEVEL_CRITICAL, "kvl", "%s", kvlGetNativeError().message.CStr());
  kvlClearNativeError();
}

}  // namespace

bool gsKvlCheckSignature(kvlFUNC_SIGNATURE &function, int32_t argc, const char *signature) {
  // A native that engine code declared by name alone carries no types to
  // compare; the compiler gives every script declaration its signature.
  const kvlFUNC_DECL *decl = function.GetDecl();
  const kvlSIGNATURE *declared = decl ? decl->signature : nullptr;
  if (!declared) return false;
  if (function.CheckArgCount(argc)) return true;
  if (!signature) return false;
  const char *text = signature;
  SIG_TOKEN token;
  if (!NextToken(text, token)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "malformed native signature '%s'", signature);
    return function.CheckReturnType(signature);
  }
  if (!Accepts(token, declared->GetReturnType())) return function.CheckReturnType(token.name.CStr());
  if (*text == ':') ++text;
  for (int32_t i = 0; i < argc; ++i) {
    if (!NextToken(text, token)) {
      apLOG(apLOG_LEVEL_ERROR, "kvl", "malformed native signature '%s'", signature);
      return function.CheckArgType(i, signature);
    }
    if (i >= declared->GetParamCount() || !Accepts(token, declared->GetParam(i)))
      return function.CheckArgType(i, token.name.CStr());
  }
  return false;
}

void gsKvlBindGlobals(const gsKVL_NATIVE *natives, int32_t count) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  for (int32_t i = 0; i < count; ++i) {
    const gsKVL_NATIVE native = natives[i];
    system->AddGlobalObjectCallback(native.hash, [native](kvlFUNC_SIGNATURE &function) {
      if (gsKvlCheckSignature(function, native.argc, native.signature)) {
        LogMismatch();
        return;
      }
      function.GetOwner()->BindFunction(native.hash, native.thunk, nullptr, nullptr);
    });
  }
}

void gsKvlUnbindGlobals(const gsKVL_NATIVE *natives, int32_t count) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  for (int32_t i = 0; i < count; ++i) system->RemoveGlobalObjectCallback(natives[i].hash);
}

bool gsKvlBindMembers(kvlCLASS &cls, const gsKVL_NATIVE *natives, int32_t count) {
  bool all = true;
  for (int32_t i = 0; i < count; ++i) {
    const gsKVL_NATIVE &native = natives[i];
    int32_t index = -1;
    cls.BindFunction(native.hash, native.thunk, nullptr, &index);
    if (index < 0) continue;  // no such declaration: logged, and counts as bound
    auto *function = static_cast<kvlNATIVE_FUNCTION *>(cls.GetMemberDescriptor(index));
    if (!function || !gsKvlCheckSignature(*function, native.argc, native.signature)) continue;
    LogMismatch();
    function->thunk = nullptr;  // a mismatched native never runs: the call reports it unbound
    all = false;
  }
  return all;
}

kvlOBJ_REF gsKvlMakeHosted(const dsWEAK_PTR<kvlCLASS> &cls, const kvlCONSTRUCT_HOOK &init) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *target = cls.Get();
  if (!system || !target) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, target);  // the class stays alive while the object is made
  kvlOBJECT_INIT objectInit;
  objectInit.nativeInit = init;
  if (system->CreateObject(system->GetCurrentContext(), held, objectInit, out)) out.Reset();
  kvlClassPtrRelease(held);
  return out;
}

kvlOBJ_REF gsKvlMakeIntArray(const int32_t *values, int32_t count) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlOBJ_REF array = kvlArrayCreateOfType(intType);
  kvlARRAY *items = kvlArrayFromRef(array);
  if (!items) return kvlOBJ_REF();
  items->Reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    kvlVAL v;
    v.SetInt(values[i]);
    items->Append(v);
  }
  return array;
}

kvlOBJ_REF gsKvlMakeFuture() { return gsKvlMakePromise(); }

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_cdt_skeleton.h"
#include "gs/kvl/gs_kvl_date_time.h"
#include "gs/kvl/gs_kvl_lib_async.h"
#include "gs/kvl/gs_kvl_lib_mesh.h"
#include "gs/kvl/gs_kvl_network_endpoint.h"
#include "gs/kvl/gs_kvl_lib_language.h"
#include "gs/kvl/gs_kvl_profile.h"
#include "gs/kvl/gs_kvl_vfx_skeleton.h"

namespace {
bool g_started = false;
}

bool gsKvlLibInit() {
  const struct {
    bool (*init)();
    const char *name;
  } steps[] = {{gsKvlLibEngineInit, "gsKvlLibEngineInit"},
               {gsKvlCdtSkeletonInit, "gsKvlCdtSkeletonInit"},   {gsKvlDateTimeInit, "gsKvlDateTimeInit"},
               {gsKvlAsyncRequestsInit, "gsKvlAsyncRequestsInit"}, {gsKvlLibNativesInit, "gsKvlLibNativesInit"},
               {gsKvlLocalSaveInit, "gsKvlLocalSaveInit"},   {gsKvlLibMeshInit, "gsKvlLibMeshInit"},
               {gsKvlProfileInit, "gsKvlProfileInit"},
               {gsKvlNetworkEndpointInit, "gsKvlNetworkEndpointInit"},
               {gsKvlLanguageInit, "gsKvlLanguageInit"},
               {gsKvlVfxSkeletonInit, "gsKvlVfxSkeletonInit"}};
  for (const auto &step : steps) {
    if (step.init()) continue;
    apLOG(apLOG_LEVEL_ERROR, "kvl", "engine script library: %s failed", step.name);
    gsKvlLibDone();
    return false;
  }
  g_started = true;
  return true;
}

void gsKvlLibDone() {
  // In the reverse order of the start-up; each step tolerates not having run.
  gsKvlVfxSkeletonDone();
  gsKvlLanguageDone();
  gsKvlNetworkEndpointDone();
  gsKvlProfileDone();
  gsKvlLibMeshDone();
  gsKvlLocalSaveDone();
  gsKvlLibNativesDone();
  gsKvlAsyncRequestsDone();
  gsKvlDateTimeDone();
  gsKvlCdtSkeletonDone();
  gsKvlLibEngineDone();
  g_started = false;
}

bool gsKvlLibStarted() { return g_started; }
