// DateTime: native part, binder, start-up and the object maker.
#include "gs/kvl/gs_kvl_date_time.h"

#include <new>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_runtime.h"

static_assert(sizeof(gsKVL_DATE_TIME) == 16, "DateTime's host block is its table pointer and the time");

dsWEAK_PTR<kvlCLASS> &gsKvlDateTimeClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

bool ConstructDefault(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) gsKVL_DATE_TIME();
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

uint32_t HostSize() { return sizeof(gsKVL_DATE_TIME); }
uint32_t HostAlign() { return 8; }

// Value classes need nothing at creation; the hook only keeps the object
// alive while it runs, as every binder's common hook does.
bool OnCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  return false;
}

}  // namespace

void gsKvlDateTimeBind(kvlCLASS &cls) {
  gsKvlDateTimeClass().Set(&cls);
  cls.SetNativeHooks(ConstructDefault, HostSize, HostAlign);
  cls.SetCreateHook(OnCreated);
}

bool gsKvlDateTimeInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "DateTime can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_DATE_TIME_CLASS_HASH, gsKvlDateTimeBind);
  return true;
}

void gsKvlDateTimeDone() {
  // Without a system there is nothing to remove, and the weak pointer
  // already reads null once the class died with it.
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  system->RemoveClassLoadedCallback(gsKVL_DATE_TIME_CLASS_HASH);
  gsKvlDateTimeClass().Reset();
}

void kvlDateTimeInit(kvlOBJECT_INIT &init, uint64_t ms) {
  init.nativeInit = [ms](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) gsKVL_DATE_TIME(ms);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  };
}

kvlOBJ_REF gsMakeTimeObject(int64_t ms) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = gsKvlDateTimeClass().Get();
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);  // the class stays alive while the object is made
  kvlOBJECT_INIT init;
  kvlDateTimeInit(init, static_cast<uint64_t>(ms));
  system->CreateObject(system->GetCurrentContext(), held, init, out);
  kvlClassPtrRelease(held);
  return out;
}
