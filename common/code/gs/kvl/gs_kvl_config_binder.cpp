// The ConfigManager binder over the live script runtime.
#include "gs/kvl/gs_kvl_config_binder.h"

#include <cstring>

#include "gs/kvl/gs_kvl_config_manager.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/json/kvl_game_json.h"

namespace {

// The native part of a ConfigManager object: nothing, but its presence is
// what the natives test.
class CONFIG_MANAGER_HOST : public kvlNATIVE_HOST {};

gsCFG_TYPE_KIND KindOf(const kvlTYPE_INFO &type) {
  switch (type.GetKind()) {
    case kvlTYPE_INT: return gsCFG_TYPE_INT;
    case kvlTYPE_BOOL: return gsCFG_TYPE_BOOL;
    case kvlTYPE_FLOAT: return gsCFG_TYPE_FLOAT;
    case kvlTYPE_STRING: return gsCFG_TYPE_STRING;
    case kvlTYPE_CLASS: return gsCFG_TYPE_CLASS;
    default: return gsCFG_TYPE_OTHER;
  }
}

bool IsArrayType(const kvlTYPE_INFO &type) {
  const char *name = type.GetName().CStr();
  return type.GetSubType() && name && std::strncmp(name, "array", 5) == 0 && (name[5] == 0 || name[5] == '<');
}

/*
 * One native call over the thunk's arguments. Natives of ConfigManager call
 * no scripts, so one call is presented at a time.
 */
class KVL_CONFIG_CALL : public gsCFG_SCRIPT_CALL {
public:
  void Reset(const gsCFG_THUNK_ARGS &a) { args = a; }

  int32_t ArgCount() const override { return args.argc; }
  bool HasNativePart() const override {
    return args.object && !args.object->IsDisposed() && args.object->TestFlags(kvlOBJ_HAS_HOST);
  }
  gsCFG_SCRIPT_VALUE Arg(int32_t index) const override {
    gsCFG_SCRIPT_VALUE out;
    if (index < 0 || index >= args.argc) return out;
    const kvlVAL &v = args.args[index];
    out.tag = v.GetTag();
    out.typeName = kvlTypeOfValue(v).ToString();
    switch (v.GetTag()) {
      case kvlVAL_INT: out.i = v.GetInt(); break;
      case kvlVAL_BOOL: out.b = v.GetBool(); break;
      case kvlVAL_FLOAT: out.f = v.GetFloat(); break;
      case kvlVAL_STRING: out.text = v.GetString(); break;
      case kvlVAL_OBJECT:
        if (!v.IsDeadObject()) {
          kvlCLASS *cls = v.GetObject()->GetClass();
          out.classHash = cls->GetNameHash();
          out.typeName = cls->GetName();
          if (kvlGameIsJsonClass(cls)) {
            if (kvlGAME_JSON_HOST *host = kvlGetNative<kvlGAME_JSON_HOST>(v.GetObject())) out.json = host->json;
            // The natives know the three JSON classes by hash; a derived
            // class stands for the one it derives from.
            for (const kvlCLASS *c = cls; c; c = c->GetParent()) {
              const uint32_t h = c->GetNameHash();
              if (h == gsKVL_JSON_CLASS_HASH || h == gsKVL_JSON_ARRAY_CLASS_HASH || h == gsKVL_JSON_OBJ_CLASS_HASH) {
                out.classHash = h;
                break;
              }
            }
          }
        }
        break;
      default: break;
    }
    return out;
  }
  gsCFG_SCRIPT_TYPE TypeArg(int32_t index) const override {
    gsCFG_SCRIPT_TYPE out;
    if (index < 0 || index >= args.argc || args.args[index].GetTag() != kvlVAL_TYPE_INFO) return out;
    const kvlTYPE_INFO *type = args.args[index].GetTypeRef().Get();
    if (!type) return out;
    out.kind = KindOf(*type);
    out.validDataType = out.kind != gsCFG_TYPE_OTHER;
    out.name = type->ToString();
    out.isArrayClass = IsArrayType(*type);
    if (const kvlTYPE_INFO *element = type->GetSubType()) {
      out.elementKind = KindOf(*element);
      out.elementName = element->ToString();
    }
    return out;
  }

  void ReturnInt(int32_t value) override { args.result->SetInt(value); }
  void ReturnBool(bool value) override { args.result->SetBool(value); }
  void ReturnFloat(float value) override { args.result->SetFloat(value); }
  void ReturnString(const char *value) override { args.result->SetString(value); }
  void ReturnArray(gsCFG_TYPE_KIND elementKind, const dsARRAY<gsCFG_SCRIPT_VALUE> &elements) override {
    kvlTYPE_INFO type;
    switch (elementKind) {
      case gsCFG_TYPE_INT: type.InitInt(); break;
      case gsCFG_TYPE_BOOL: type.InitBool(); break;
      case gsCFG_TYPE_FLOAT: type.InitFloat(); break;
      default: type.InitString(); break;
    }
    kvlOBJ_REF array = kvlArrayCreateOfType(type);
    kvlARRAY *a = kvlArrayFromRef(array);
    if (!a) {
      args.result->SetNullObj();
      return;
    }
    for (const gsCFG_SCRIPT_VALUE &e : elements) {
      kvlVAL v;
      switch (e.tag) {
        case gsCFG_VAL_INT: v.SetInt(e.i); break;
        case gsCFG_VAL_BOOL: v.SetBool(e.b); break;
        case gsCFG_VAL_FLOAT: v.SetFloat(e.f); break;
        default: v.SetString(e.text.CStr()); break;
      }
      a->Append(v);
    }
    args.result->SetObjRef(array);
  }
  void ReturnJson(const dsJSON &value) override {
    const kvlOBJ_REF made = value.IsNull() ? kvlOBJ_REF() : gsKvlJsonFromValue(value);
    if (made.IsNull()) args.result->SetNullObj();
    else args.result->SetObjRef(made);
  }

  void SetNativeError(const char *text) override { kvlSetNativeError(kvlERROR_RUNTIME, text); }
  void ReportArgCountMismatch(int32_t expected) override {
    kvlCONTEXT *context = args.context;
    if (!context)
      if (kvlSYSTEM *system = kvlGetSystem()) context = system->GetCurrentContext();
    if (context) context->ReportArgCountMismatch(args.argc, expected);
    else kvlSetNativeError(kvlERROR_RUNTIME, "Arguments count mismatch");
  }
  void ReportMissingNativePart() override { kvlReportNullHost(args.context, args.object); }

private:
  gsCFG_THUNK_ARGS args = {nullptr, nullptr, 0, nullptr, nullptr};
};

KVL_CONFIG_CALL &Call() {
  static KVL_CONFIG_CALL call;
  return call;
}

// The declared type against the name the native binding uses for it.
bool Matches(const kvlTYPE_INFO &declared, const char *nativeName) {
  if (!nativeName) return true;
  if (std::strcmp(nativeName, "void") == 0) return declared.GetKind() == kvlTYPE_VOID;
  if (std::strcmp(nativeName, "dsSTRING") == 0) return declared.GetKind() == kvlTYPE_STRING;
  if (std::strcmp(nativeName, "kvlVAL") == 0) return declared.GetKind() == kvlTYPE_VARIANT;
  if (std::strcmp(nativeName, "kvlOBJ<gsKVL_JSON>") == 0)
    return declared.GetKind() == kvlTYPE_CLASS && kvlNameHash(declared.GetName().CStr()) == gsKVL_JSON_CLASS_HASH;
  return false;
}

void AddClassLoaded(uint32_t classHash, void (*onLoaded)(kvlCLASS &)) {
  if (kvlSYSTEM *system = kvlGetSystem())
    system->AddClassLoadedCallback(classHash, [onLoaded](kvlCLASS &cls) { onLoaded(cls); });
}

void RemoveClassLoaded(uint32_t classHash, void (*)(kvlCLASS &)) {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(classHash);
}

void SetNativeHooks(kvlCLASS &cls) { kvlGameSetHostHooks<CONFIG_MANAGER_HOST>(cls); }

gsCFG_SCRIPT_CALL *CallFromThunk(const gsCFG_THUNK_ARGS &args) {
  if (args.argc > 0 && !args.args) return nullptr;
  if (!args.result) return nullptr;
  Call().Reset(args);
  return &Call();
}

bool CheckDeclaration(kvlFUNC_SIGNATURE &function, const gsCFG_DECLARATION &decl) {
  if (decl.argCount < 0) return true;
  if (function.CheckArgCount(decl.argCount)) return false;
  const kvlSIGNATURE *sig = function.GetDecl() ? function.GetDecl()->signature : nullptr;
  if (!sig || !Matches(sig->GetReturnType(), decl.result)) {
    function.CheckReturnType(decl.result ? decl.result : "void");
    return false;
  }
  for (int32_t i = 0; i < decl.argCount && i < 3; ++i) {
    if (i < sig->GetParamCount() && Matches(sig->GetParam(i), decl.args[i])) continue;
    function.CheckArgType(i, decl.args[i] ? decl.args[i] : "");
    return false;
  }
  return true;
}

const gsCFG_SCRIPT_BINDER kBinder = {AddClassLoaded, RemoveClassLoaded, SetNativeHooks, CallFromThunk,
                                     CheckDeclaration};

}  // namespace

const gsCFG_SCRIPT_BINDER *gsKvlConfigScriptBinder() { return &kBinder; }
