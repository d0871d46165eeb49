// The server natives and the event manager's script class.
#include "gs/dll_server/dll_server_kvl.h"

#include <iterator>
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_weak_ref.h"
#include "gs/dll_server/dll_server_event_manager.h"
#include "gs/dll_server/dll_server_frontend.h"
#include "gs/dll_server/dll_server_host.h"
#include "gs/dll_server/dll_server_interface.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// The native part of a DllServerEventManager object: one counted reference.
class EVENT_MANAGER_HOLDER : public kvlNATIVE_HOST {
public:
  explicit EVENT_MANAGER_HOLDER(dllSERVER_EVENT_MANAGER *m) : manager(m) {}
  ~EVENT_MANAGER_HOLDER() override {
    if (manager) manager->Release();
  }
  dllSERVER_EVENT_MANAGER *manager;
};

dsWEAK_PTR<kvlCLASS> g_class;
int32_t g_onEventIndex = -1;

#define dllKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
#define dllKVL_NATIVE(n)                                              \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n)); \
  kvlClearNativeError();                                              \
  (void)self;                                                         \
  (void)args;                                                         \
  (void)result

bool Done() { return kvlGetNativeError().code != 0; }
const char *Text(const kvlVAL &value) { return value.GetTag() == kvlVAL_STRING ? value.GetString().CStr() : ""; }

// Places a holder in a new object and records the object as its manager's
// receiver: the newest object of a manager is the one that hears its events.
bool AttachManagerHolder(kvlOBJECT *object, dllSERVER_EVENT_MANAGER *manager) {
  new (object->GetHostBlock()) EVENT_MANAGER_HOLDER(manager);
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  manager->SetScriptObject(object);
  return false;
}

// Scripts that construct one themselves get a manager of their own, never
// linked: what they send goes nowhere.
bool ConstructOwn(kvlCONTEXT *, kvlOBJECT *object) { return AttachManagerHolder(object, new dllSERVER_EVENT_MANAGER()); }
uint32_t HolderSize() { return uint32_t(sizeof(EVENT_MANAGER_HOLDER)); }
uint32_t HolderAlign() { return 8; }

bool LiveObject(kvlOBJECT *object) { return object && !object->IsDisposed() && object->GetHost(); }

bool RaiseEvent(kvlOBJECT *object, const dllSERVER_EVENT &event) {
  if (!LiveObject(object) || g_onEventIndex < 0) return false;
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF array = kvlArrayCreateOfType(stringType);
  kvlARRAY *items = kvlArrayFromRef(array);
  if (!items) return false;
  items->Reserve(event.args.Length());
  for (const dsSTRING &arg : event.args) {
    kvlVAL v;
    v.SetString(arg.CStr());
    items->Append(v);
  }
  kvlVAL call[2];
  call[0].SetString(event.name.CStr());
  call[1].SetObjRef(array);
  kvlOBJ_REF target = kvlObjRefMake(object);
  kvlObjRefRaiseEvent(target, g_onEventIndex, 2, call);
  return true;
}

// ---------------------------------------------------------------------------
// Natives
// ---------------------------------------------------------------------------

bool NativeCreate(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(3);
  result->SetBool(dllServerCreate(Text(args[0]), args[1].GetBool(), Text(args[2])));
  return Done();
}

bool NativeDestroy(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(1);
  dllServerDestroy(Text(args[0]));
  return Done();
}

bool NativeStartKvl(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(1);
  result->SetBool(dllServerStartKvl(Text(args[0])));
  return Done();
}

bool NativeStopKvl(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(0);
  dllServerStopKvl();
  return Done();
}

bool NativeIsCreated(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(0);
  result->SetBool(dllServerGetFrontend() != nullptr || dllServerGetHost() != nullptr);
  return Done();
}

bool NativeIsKvlRunning(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(0);
  dllSERVER_FRONTEND *frontend = dllServerGetFrontend();
  result->SetBool(frontend && frontend->IsKvlRunning());
  return Done();
}

bool NativeWaitKvlReady(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(1);
  if (dllSERVER_FRONTEND *frontend = dllServerGetFrontend()) frontend->WaitKvlReady(args[0].GetInt());
  return Done();
}

bool NativeSignalKvlReady(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(0);
  if (dllSERVER_HOST *host = dllServerGetHost()) host->SignalKvlReady();
  return Done();
}

bool NativeGetEventManager(dllKVL_THUNK_ARGS) {
  dllKVL_NATIVE(0);
  dllSERVER_EVENT_MANAGER *manager = dllServerFindEventManager();
  kvlOBJECT *recorded = manager ? manager->GetScriptObject() : nullptr;
  if (!manager) {
    result->SetNullObj();
  } else if (LiveObject(recorded)) {
    result->SetObj(recorded);
  } else {
    manager->AddRef();
    kvlOBJ_REF made = gsKvlMakeHosted(g_class, [manager](kvlCONTEXT *, kvlOBJECT *object) {
      return AttachManagerHolder(object, manager);
    });
    if (made.Get()) result->SetObjRef(made);
    else {
      manager->Release();  // the class is not loaded: nothing holds the reference
      result->SetNullObj();
    }
  }
  return Done();
}

bool NativeSendEvent(dllKVL_THUNK_ARGS) {
  (void)result;
  if (argc != 2) return context->ReportArgCountMismatch(argc, 2);
  EVENT_MANAGER_HOLDER *holder = LiveObject(self) ? kvlGetNative<EVENT_MANAGER_HOLDER>(self) : nullptr;
  if (!holder || !holder->manager) return kvlReportNullHost(context, self);
  kvlClearNativeError();
  dsARRAY<dsSTRING> list;
  kvlARRAY *items =
      args[1].GetTag() == kvlVAL_OBJECT ? kvlArrayFromRef(kvlObjRefMake(args[1].GetObject())) : nullptr;
  // Every element travels as text; anything that is not one travels empty.
  for (int32_t i = 0; items && i < items->Count(); ++i) list.Add(dsSTRING(Text(*kvlArrayAt(items, i))));
  holder->manager->Send(Text(args[0]), list);
  return Done();
}

const gsKVL_NATIVE kGlobals[] = {
    {dllKVL_CREATE_HASH, NativeCreate, 3},
    {dllKVL_DESTROY_HASH, NativeDestroy, 1},
    {dllKVL_START_KVL_HASH, NativeStartKvl, 1},
    {dllKVL_STOP_KVL_HASH, NativeStopKvl, 0},
    {dllKVL_IS_CREATED_HASH, NativeIsCreated, 0},
    {dllKVL_IS_KVL_RUNNING_HASH, NativeIsKvlRunning, 0},
    {dllKVL_WAIT_KVL_READY_HASH, NativeWaitKvlReady, 1},
    {dllKVL_SIGNAL_KVL_READY_HASH, NativeSignalKvlReady, 0},
    {dllKVL_GET_EVENT_MANAGER_HASH, NativeGetEventManager, 0},
};

const gsKVL_NATIVE kMembers[] = {
    {dllKVL_SEND_EVENT_HASH, NativeSendEvent, 2},
};

void BindEventManagerClass(kvlCLASS &cls) {
  g_class.Set(&cls);
  cls.SetNativeHooks(ConstructOwn, HolderSize, HolderAlign);
  gsKvlBindMembers(cls, kMembers, int32_t(std::size(kMembers)));
  // A class without the event reports it here and leaves the index unset:
  // its events are then skipped at dispatch.
  g_onEventIndex = -1;
  cls.BindEvent(dllKVL_ON_EVENT_HASH, &g_onEventIndex);
}

}  // namespace

bool dllServerKvlInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "server natives: the script system is not started");
    return false;
  }
  gsKvlBindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  system->AddClassLoadedCallback(dllKVL_EVENT_MANAGER_CLASS_HASH, BindEventManagerClass);
  dllServerSetEventRaiser(RaiseEvent);
  return true;
}

void dllServerKvlDone() {
  dllServerSetEventRaiser(nullptr);
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  gsKvlUnbindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  system->RemoveClassLoadedCallback(dllKVL_EVENT_MANAGER_CLASS_HASH);
  g_class.Reset();
  g_onEventIndex = -1;
}
