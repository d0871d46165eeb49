// Bit, object and module natives.
#include "kvl_game/system/kvl_system_natives.h"

#include "common/ap/config/ap_config.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/host/kvl_error_report.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/pipeline/kvlp_module_image.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl_game/config/kvl_config_natives.h"
#include "kvl_game/modules/kvl_module_loading.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

#define ARGS(n) \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n)); \
  kvlClearNativeError();

bool Ints(const kvlVAL *args, int32_t n, int32_t *out) {
  for (int32_t i = 0; i < n; ++i) {
    if (args[i].GetTag() != kvlVAL_INT) return kvlReportRuntimeError("expected an int argument");
    out[i] = args[i].GetInt();
  }
  return false;
}

template <int32_t OP>
bool BitOp(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  constexpr int32_t n = OP == 5 ? 1 : 2;
  ARGS(n)
  int32_t v[2] = {0, 0};
  r->SetInt(0);
  if (Ints(args, n, v)) return true;
  const uint32_t a = uint32_t(v[0]);
  switch (OP) {
    case 0: r->SetInt(v[0] & v[1]); break;
    case 1: r->SetInt(v[0] | v[1]); break;
    case 2: r->SetInt(v[0] ^ v[1]); break;
    case 3: r->SetInt(int32_t(a << (v[1] & 31))); break;
    case 4: r->SetInt(v[0] >> (v[1] & 31)); break;  // arithmetic: keeps the sign
    case 5: r->SetInt(~v[0]); break;
  }
  return false;
}

// A live object argument, else null.
kvlOBJECT *LiveObject(const kvlVAL &v) {
  if (v.GetTag() != kvlVAL_OBJECT) return nullptr;
  kvlOBJECT *o = v.GetObject();
  return o && !o->IsDisposed() ? o : nullptr;
}

bool StrArg(const kvlVAL &v, const char *&out) {
  if (v.GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("expected a string argument");
  out = v.GetString().CStr();
  return false;
}

bool GetMember(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(2)
  r->SetNullObj();
  const char *name = nullptr;
  if (StrArg(args[1], name)) return true;
  kvlOBJECT *o = LiveObject(args[0]);
  if (!o) return false;
  kvlOBJ_REF out;
  if (o->GetObjVarByHash(kvlNameHash(name), out)) return true;
  r->SetObjRef(out);
  return false;
}

bool InvokeFunc(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(7)
  *r = kvlVAL();
  kvlOBJECT *o = LiveObject(args[0]);
  if (!o) return kvlReportRuntimeError("callee is null");
  const char *name = nullptr;
  if (StrArg(args[1], name)) return true;
  kvlCLASS *cls = o->GetClass();
  const int32_t index = cls->FindMemberByHash(kvlNameHash(name));
  const kvlMEMBER *member = index >= 0 ? cls->GetMember(index) : nullptr;
  kvlFUNC_SIGNATURE *fn = member && member->kind != kvlMEMBER_KIND_EVENT ? member->GetFunction() : nullptr;
  if (!fn) return kvlReportRuntimeErrorF("%s.%s is not a function", cls->GetName(), name);
  // Only five values travel; a function that wants more gets the error of
  // a call with too few arguments.
  int32_t n = fn->GetParamCount();
  if (n > 5) n = 5;
  kvlOBJ_REF keep = kvlGameHold(o);
  return o->CallFunction(index, n, args + 2, r);
}

bool TryCall(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  if (args[0].GetTag() != kvlVAL_OBJECT || !kvlDelegateFromObject(args[0].GetObject()))
    return kvlReportRuntimeError("try_call takes a delegate");
  // Errors inside are logged with their call stack, each problem once
  // however often the delegate repeats it, and stop here. The handler the
  // system had goes back afterwards, also after a nested call.
  kvlSYSTEM *system = kvlGetSystem();
  const kvlERROR_HANDLER saved = system ? system->GetErrorHandler() : kvlERROR_HANDLER();
  if (system) system->SetErrorHandler(kvlERROR_HANDLER(&kvlReportRuntimeErrorOnce));
  kvlVAL result;
  kvlDelegateInvoke(args[0].GetObjRef(), 0, nullptr, &result);
  if (system) system->SetErrorHandler(saved);
  kvlClearNativeError();
  return false;
}

// The text of the class's first attribute of that name with a string value.
bool ClassAttribute(const kvlCLASS *cls, const char *name, dsSTRING &out) {
  for (const kvlATTRIBUTE &a : cls->GetAttributes())
    if (a.name.EqualsCStr(name)) {
      out = a.args.Length() > 0 && a.args[0].GetTag() == kvlVAL_STRING ? a.args[0].GetString() : dsSTRING();
      return true;
    }
  return false;
}

bool GetClassCaption(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetString("");
  kvlOBJECT *o = LiveObject(args[0]);
  if (!o) return kvlReportRuntimeError("object is null");
  dsSTRING caption;
  ClassAttribute(o->GetClass(), "caption", caption);
  r->SetString(caption.CStr());
  return false;
}

bool GetBrandName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetString("");
  kvlOBJECT *o = LiveObject(args[0]);
  if (!o) return kvlReportRuntimeError("can't get brand name from null object");
  dsSTRING brand;
  if (!ClassAttribute(o->GetClass(), "brand", brand))
    return kvlReportRuntimeErrorF("can't get brand name from object with non-branded class '%s'",
                                  o->GetClass()->GetName());
  r->SetString(brand.CStr());
  return false;
}

bool DeferObjectDestruction(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  if (kvlOBJECT *o = LiveObject(args[0])) o->ChangeFlags(kvlOBJ_DEFERRED, true);
  return false;
}

bool GetCallstack(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(0)
  dsSTRING text;
  if (kvlSYSTEM *s = kvlGetSystem())
    if (kvlCONTEXT *main = s->GetMainContext()) main->PrintCallStack(text);
  r->SetString(text.CStr());
  return false;
}

bool LoadModule(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetBool(false);
  const char *name = nullptr;
  if (StrArg(args[0], name)) return true;
  // Scripts from the compiled bundle can't be joined by sources.
  bool bundled = false;
  if (apCfgHasValue(apGetConfig(), "KVL.Loading.UseKVLBundle") && kvlCfgReadBool("KVL.Loading.UseKVLBundle", bundled) &&
      bundled)
    return false;
  r->SetBool(kvlLoadModuleIfFound(name));
  return false;
}

bool UnloadModule(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  ARGS(1)
  const char *name = nullptr;
  if (StrArg(args[0], name)) return true;
  if (kvlSYSTEM *s = kvlGetSystem()) s->UnloadModule(name);
  return false;
}

bool MakeModuleName(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetString("");
  const char *text = nullptr;
  if (StrArg(args[0], text)) return true;
  r->SetString(kvlMakeModuleName(dsSTRING(text)).CStr());
  return false;
}

// The top-level keys of a description source of the script description
// library: a JSON object's member names or a section's child keys, in
// order; an empty array when the source can't be read.
bool GetDescSourceKeys(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  ARGS(1)
  r->SetNullObj();
  const char *name = nullptr;
  if (StrArg(args[0], name)) return true;
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF list = kvlArrayCreateOfType(stringType);
  kvlARRAY *array = kvlArrayFromRef(list);
  resBRAND_SOURCE source;
  if (array && resGetKvoDescLibrary()->LoadBrandSource(name, source)) {
    kvlVAL key;
    if (source.json.GetKind() == dsJSON_OBJECT) {
      for (dsJSON_ITERATOR it(source.json); !it.IsEnd(); it.Next()) {
        key.SetString(it.Key().CStr());
        array->Append(key);
      }
    } else if (!source.section.IsNull()) {
      for (int32_t i = 0; i < source.section.GetCount(); ++i) {
        key.SetString(source.section.GetKeyAt(i).CStr());
        array->Append(key);
      }
    }
  }
  r->SetObjRef(list);
  return false;
}

// Runs the brand entries waiting in the pending list now. The pass itself
// decides whether it may run (eager brands on, game running) and keeps a
// nested call from starting a second pass.
bool ProcessBrandReloads(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  ARGS(0)
  kvlRunPendingBrands();
  return false;
}

// Resources are not reached from scripts by name in this build.
bool NullResource(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *r) {
  ARGS(3)
  r->SetNullObj();
  return false;
}

// Debugger hooks of the desktop build: they take their values and do nothing here.
bool Nothing2(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  ARGS(2)
  return false;
}

const struct {
  const char *name;
  kvlNATIVE_THUNK thunk;
} kGlobals[] = {
    {"BitAnd", &BitOp<0>},
    {"BitOr", &BitOp<1>},
    {"BitXor", &BitOp<2>},
    {"BitShiftLeft", &BitOp<3>},
    {"BitShiftRight", &BitOp<4>},
    {"BitNot", &BitOp<5>},
    {"GetMember", &GetMember},
    {"InvokeFunc", &InvokeFunc},
    {"try_call", &TryCall},
    {"GetClassCaption", &GetClassCaption},
    {"GetBrandName", &GetBrandName},
    {"DeferObjectDestruction", &DeferObjectDestruction},
    {"GetCallstack", &GetCallstack},
    {"LoadModule", &LoadModule},
    {"UnloadModule", &UnloadModule},
    {"MakeModuleName", &MakeModuleName},
    {"DebugBreak", &Nothing2},
    {"ExecuteScript", &Nothing2},
};

// Keys under which script libraries declare some of these by other names
// (the key alone is known), and the null resource, known only by its key.
const struct {
  uint32_t hash;
  kvlNATIVE_THUNK thunk;
} kSecondKeys[] = {
    {0x7d4758ffu, &UnloadModule}, {0x8b816158u, &MakeModuleName},         {0x4ba5d6acu, &GetBrandName},
    {0x6ddab110u, &DeferObjectDestruction}, {0x41800d8au, &LoadModule}, {0x812c7adbu, &NullResource},
    {0x3060fbf9u, &GetDescSourceKeys},      {0x74a8e204u, &ProcessBrandReloads},
};

}  // namespace

void kvlSystemNativesRegister(kvlSYSTEM &system) {
  for (const auto &g : kGlobals) kvlGameAddGlobalNative(system, kvlNameHash(g.name), g.thunk);
  for (const auto &g : kSecondKeys) kvlGameAddGlobalNative(system, g.hash, g.thunk);
}

void kvlSystemNativesUnregister(kvlSYSTEM &system) {
  for (const auto &g : kGlobals) system.RemoveGlobalObjectCallback(kvlNameHash(g.name));
  for (const auto &g : kSecondKeys) system.RemoveGlobalObjectCallback(g.hash);
}
