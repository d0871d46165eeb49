// Engine control's script class: native part, notifications, natives and
// the global object.
#include "gs/engine_control/gs_eng_ctrl_kvl.h"

#include <new>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

kvlOBJ_REF g_object;

dsWEAK_PTR<kvlCLASS> &EngCtrlClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

}  // namespace

// ---------------------------------------------------------------------------
// Native part and notifications
// ---------------------------------------------------------------------------

gsKVL_ENG_CTRL::gsKVL_ENG_CTRL(kvlOBJECT *owner, gsENG_CTRL *control) : owner(owner), control(control) {
  if (control) control->AddRef();
}

gsKVL_ENG_CTRL::~gsKVL_ENG_CTRL() {
  beingDestroyed = true;
  if (control) control->Release();
}

int32_t gsEngCtrlMemberArgCount(uint32_t memberHash) {
  switch (memberHash) {
    case gsENG_CTRL_ON_ACTIVATE:
    case gsENG_CTRL_ON_DEACTIVATE:
    case gsENG_CTRL_ON_LEVEL_DESTROYED:
    case gsENG_CTRL_ON_SHADER_READY:
    case gsENG_CTRL_ON_DISPLAY_CHANGED:
      return 0;
    case gsENG_CTRL_ON_LOADING_START:
    case gsENG_CTRL_ON_LOADING_PROGRESS:
    case gsENG_CTRL_ON_LEVEL_LEAVE:
    case gsENG_CTRL_ON_LEVEL_LOAD:
    case gsENG_CTRL_ON_LEVEL_LOADED:
    case gsENG_CTRL_ON_LEVEL_DESTROY:
    case gsENG_CTRL_ON_FIRST_FRAME:
    case gsENG_CTRL_ON_LOADING_TEXT:
      return 1;
    case gsENG_CTRL_ON_WINDOW_MODE:
    case gsENG_CTRL_ON_SHADER_WAIT:
      return 2;
    default:
      return -1;
  }
}

namespace {

bool TakesText(uint32_t memberHash) {
  switch (memberHash) {
    case gsENG_CTRL_ON_LEVEL_LEAVE:
    case gsENG_CTRL_ON_LEVEL_LOAD:
    case gsENG_CTRL_ON_LEVEL_LOADED:
    case gsENG_CTRL_ON_LEVEL_DESTROY:
    case gsENG_CTRL_ON_FIRST_FRAME:
    case gsENG_CTRL_ON_LOADING_TEXT:
      return true;
    default:
      return false;
  }
}

}  // namespace

void gsKVL_ENG_CTRL::CallMember(uint32_t memberHash, const gsENG_CTRL_ARGS &args) {
  const int32_t argc = gsEngCtrlMemberArgCount(memberHash);
  if (argc < 0 || !owner || owner->IsDisposed()) return;
  // Scripts define only the members they care about.
  const int32_t index = owner->FindFunctionByHash(memberHash);
  if (index < 0) return;
  kvlVAL values[2];
  if (TakesText(memberHash)) {
    values[0].SetString(args.text.CStr());
  } else {
    values[0].SetInt(args.a);
    values[1].SetInt(args.b);
  }
  const kvlOBJ_REF hold = kvlObjRefMake(owner);  // a member may drop the last script reference
  if (owner->CallFunction(index, argc, values)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", kvlGetNativeError().message.CStr());
    kvlClearNativeError();
  }
}

// ---------------------------------------------------------------------------
// Natives
// ---------------------------------------------------------------------------

namespace {

gsKVL_ENG_CTRL *HostOf(kvlOBJECT *object) {
  return object ? static_cast<gsKVL_ENG_CTRL *>(object->GetHost()) : nullptr;
}

bool TextArg(const char *method, const kvlVAL &value, dsSTRING &out) {
  if (value.GetTag() != kvlVAL_STRING)
    return kvlReportRuntimeErrorF("EngineControl.%s: the level name is %s, not a string", method,
                                  kvlValTagName(value.GetTag()) ? kvlValTagName(value.GetTag()) : "no value");
  out = value.GetString();
  return false;
}

bool CanLoadLevelThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  if (!HostOf(object)) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  dsSTRING name;
  if (TextArg("CanLoadLevel", args[0], name)) return true;
  result->SetBool(gsCanLoadLevel(name));
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool LoadLevelThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  if (!HostOf(object)) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  dsSTRING name;
  if (TextArg("LoadLevel", args[0], name)) return true;
  gsRequestLevel(name);
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool RunCommandListThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 2) return context->ReportArgCountMismatch(argc, 2);
  if (!HostOf(object)) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  kvlARRAY *array = args[0].GetTag() == kvlVAL_OBJECT ? kvlArrayFromRef(args[0].GetObjRef()) : nullptr;
  if (!array) return kvlReportRuntimeError("EngineControl.RunCommandList: the commands are not a list");
  if (args[1].GetTag() != kvlVAL_BOOL) return kvlReportRuntimeError("EngineControl.RunCommandList: the flag is not a bool");
  dsARRAY<dsSTRING> commands;
  for (int32_t i = 0; i < array->Count(); ++i) {
    const kvlVAL *v = array->At(i);
    if (v->GetTag() != kvlVAL_STRING)
      return kvlReportRuntimeErrorF("EngineControl.RunCommandList: command %d is not a string", int(i));
    commands.Add(v->GetString());
  }
  gsRunCommandList(commands, args[1].GetBool());
  return kvlGetNativeError().code != kvlERROR_NONE;
}

// ---- Signature checks: true on a mismatch ----

const kvlSIGNATURE *SignatureOf(const kvlFUNC_SIGNATURE &function) {
  const kvlFUNC_DECL *decl = function.GetDecl();
  return decl ? decl->signature : nullptr;
}

bool CheckReturn(kvlFUNC_SIGNATURE &function, int32_t kind, const char *engineName) {
  const kvlSIGNATURE *sig = SignatureOf(function);
  const int32_t declared = sig ? sig->GetReturnType().GetKind() : kvlTYPE_VOID;
  return declared != kind && function.CheckReturnType(engineName);
}

bool CheckArg(kvlFUNC_SIGNATURE &function, int32_t index, int32_t kind, const char *engineName) {
  const kvlSIGNATURE *sig = SignatureOf(function);
  return (!sig || sig->GetParam(index).GetKind() != kind) && function.CheckArgType(index, engineName);
}

bool CheckCanLoadLevel(kvlFUNC_SIGNATURE &function) {
  return function.CheckArgCount(1) || CheckReturn(function, kvlTYPE_BOOL, "bool") ||
         CheckArg(function, 0, kvlTYPE_STRING, "dsSTRING");
}

bool CheckLoadLevel(kvlFUNC_SIGNATURE &function) {
  return function.CheckArgCount(1) || CheckReturn(function, kvlTYPE_VOID, "void") ||
         CheckArg(function, 0, kvlTYPE_STRING, "dsSTRING");
}

bool CheckRunCommandList(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(2) || CheckReturn(function, kvlTYPE_VOID, "void")) return true;
  const kvlSIGNATURE *sig = SignatureOf(function);
  const kvlCLASS *list = sig ? sig->GetParam(0).GetClass() : nullptr;
  kvlSYSTEM *system = kvlGetSystem();
  if (!list || !system || !kvlClassIsKindOf(list, system->GetArrayClass()))
    return function.CheckArgType(0, "kvlOBJ<kvlARRAY>");
  return CheckArg(function, 1, kvlTYPE_BOOL, "bool");
}

class ENG_CTRL_TABLE : public kvlMEMBER_TABLE {
public:
  ENG_CTRL_TABLE() {
    AddFunction(gsENG_CTRL_CAN_LOAD_LEVEL_HASH, CanLoadLevelThunk, CheckCanLoadLevel, SlotOffset(canLoadLevel));
    AddFunction(gsENG_CTRL_LOAD_LEVEL_HASH, LoadLevelThunk, CheckLoadLevel, SlotOffset(loadLevel));
    AddFunction(gsENG_CTRL_RUN_COMMANDS_HASH, RunCommandListThunk, CheckRunCommandList, SlotOffset(runCommands));
  }
  int32_t canLoadLevel = -1, loadLevel = -1, runCommands = -1;
};

ENG_CTRL_TABLE &Table() {
  static ENG_CTRL_TABLE table;
  return table;
}

bool Construct(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) gsKVL_ENG_CTRL(object, gsGetEngCtrl());
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

uint32_t HostSize() { return sizeof(gsKVL_ENG_CTRL); }
uint32_t HostAlign() { return 8; }

bool OnCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding and the global object
// ---------------------------------------------------------------------------

void gsKvlEngCtrlBind(kvlCLASS &cls) {
  EngCtrlClass().Set(&cls);
  cls.SetNativeHooks(Construct, HostSize, HostAlign);
  cls.SetCreateHook(OnCreated);
  kvlBindMemberTable(Table(), cls);
}

void gsKvlEngCtrlMakeObject(kvlCLASS &cls) {
  kvlSYSTEM *system = kvlGetSystem();
  gsENG_CTRL *control = gsGetEngCtrl();
  if (!system || !control) return;
  // A reload replaces the object: the old one lets go of engine control and
  // of its name.
  if (!g_object.IsNull()) system->DisposeObjRef(g_object);
  g_object.Reset();
  kvlOBJECT_INIT init;
  init.name = gsENG_CTRL_OBJECT_NAME;
  kvlOBJ_REF made;
  if (system->CreateObject(system->GetMainContext(), &cls, init, made) || made.IsNull()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s can't be made: %s", gsENG_CTRL_OBJECT_NAME, kvlGetNativeError().message.CStr());
    kvlClearNativeError();
    return;
  }
  g_object = made;
  control->SetScriptObject(static_cast<gsKVL_ENG_CTRL *>(made->GetHost()));
}

void gsKvlEngCtrlRegister() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  system->AddClassLoadedCallback(gsENG_CTRL_CLASS_HASH, gsKvlEngCtrlBind);
  system->AddClassLoadedCallback(gsENG_CTRL_CLASS_HASH, gsKvlEngCtrlMakeObject);
}

void gsKvlEngCtrlUnregister() {
  if (kvlSYSTEM *system = kvlGetSystem()) {
    if (!g_object.IsNull()) system->DisposeObjRef(g_object);
    system->RemoveClassLoadedCallback(gsENG_CTRL_CLASS_HASH);
  }
  g_object.Reset();
  EngCtrlClass().Reset();
}

const kvlOBJ_REF &gsKvlEngCtrlObject() { return g_object; }
