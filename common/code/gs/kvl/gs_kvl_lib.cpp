// The engine script library's shared helpers and value hooks.
#include "gs/kvl/gs_kvl_lib.h"

#include <cstdarg>

#include "gs/kvl/gs_kvl_water_query.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {
gsKVL_VALUE_HOOKS g_hooks;

bool NoChecker(kvlFUNC_SIGNATURE &) { return false; }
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

void gsKvlBindGlobals(const gsKVL_NATIVE *natives, int32_t count) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  for (int32_t i = 0; i < count; ++i) {
    const gsKVL_NATIVE native = natives[i];
    system->AddGlobalObjectCallback(native.hash, [native](kvlFUNC_SIGNATURE &function) {
      // The declaration must take as many arguments as the native reads.
      if (function.CheckArgCount(native.argc)) return;
      function.GetOwner()->BindFunction(native.hash, native.thunk, &NoChecker, nullptr);
    });
  }
}

void gsKvlUnbindGlobals(const gsKVL_NATIVE *natives, int32_t count) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  for (int32_t i = 0; i < count; ++i) system->RemoveGlobalObjectCallback(natives[i].hash);
}

void gsKvlBindMembers(kvlCLASS &cls, const gsKVL_NATIVE *natives, int32_t count) {
  for (int32_t i = 0; i < count; ++i) cls.BindFunction(natives[i].hash, natives[i].thunk, &NoChecker, nullptr);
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
