// The hosted script system: start and stop in a fixed order, the entry point,
// the termination and the two call queues.
#include "kvl/host/kvl_compiled_modules.h"
#include "kvl/host/kvl_host_system.h"


#include <string.h>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_deferred_call.h"
#include "common/ds/ds_name_hash.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "engine/resources/loading/levellists/res_lsa.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/host/kvl_compiler_host.h"
#include "kvl/host/kvl_error_report.h"
#include "kvl/host/kvl_res_loaders.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// The keys are declared where else they are read as well (the driver, the
// executable); every declaration reads the same value.
apCFG_VAR_STRING g_configurationMode("KVL.Compiler.ConfigurationMode", "retail");
apCFG_VAR_STRING g_pathCommonKvl("Level.pathCommonKVL", "..\\..\\..\\common\\prebuild\\PS");
apCFG_VAR_STRING g_pathKvl("Level.pathKVL", "..\\..\\prebuild\\PS");
apCFG_VAR_BOOL g_useBundles("KVL.Loading.UseKVLBundle", true);
apCFG_VAR_STRING g_entryModule("CONFIG.kvlEntryPointModuleName", "main.main");
apCFG_VAR_STRING g_entryClass("CONFIG.kvlEntryPointClassName", "GameMain");
apCFG_VAR_STRING g_entryVariable("CONFIG.kvlEntryPointVariableName", "main");

// A configuration made again after a shutdown (tools, tests) no longer
// knows the variables: they join it again and read what it holds.
void JoinConfiguration() {
  apCONFIG *config = apGetConfig();
  apCFG_VAR *vars[] = {&g_configurationMode, &g_pathCommonKvl, &g_pathKvl,     &g_useBundles,
                       &g_entryModule,       &g_entryClass,    &g_entryVariable};
  for (apCFG_VAR *var : vars) {
    var->Register();
    dsJSON value;
    if (config && apCfgTryGetValue(config, var->Name(), value)) var->SetFromJson(value);
  }
}

kvlCOMPILER_HOST *g_compilerHost = nullptr;
dsDEFERRED_CALL_QUEUE *g_postedCalls = nullptr;
dsDEFERRED_CALL_QUEUE *g_frameCalls = nullptr;

bool QueuesEmpty() {
  return (!g_frameCalls || g_frameCalls->GetPendingCount() == 0) &&
         (!g_postedCalls || g_postedCalls->GetPendingCount() == 0);
}

void Flush(dsDEFERRED_CALL_QUEUE *queue) {
  if (!queue) return;
  dsDEFERRED_CALL_GUARD guard;
  queue->Execute(guard);
}

// Both queue locks, frame queue first (the order every holder of both uses),
// the drain and the deferred releases, released in reverse.
void SettlePendingCalls() {
  dsDEFERRED_CALL_GUARD frameGuard, postedGuard;
  if (g_frameCalls) g_frameCalls->Lock(frameGuard);
  if (g_postedCalls) g_postedCalls->Lock(postedGuard);
  kvlDrainCallQueues();
  if (kvlSYSTEM *system = kvlGetSystem()) system->FlushDeferredDestruction();
  postedGuard.Leave();
  frameGuard.Leave();
}

}  // namespace

const char *kvlEntryModuleName() { return g_entryModule.Get().CStr(); }
const char *kvlEntryClassName() { return g_entryClass.Get().CStr(); }
const char *kvlEntryVariableName() { return g_entryVariable.Get().CStr(); }
bool kvlUseBundles() { return g_useBundles.Get(); }
int32_t kvlGetConfigurationMode() { return kvlParseConfigurationMode(g_configurationMode.Get().CStr()); }

kvlCOMPILER_HOST *kvlGetCompilerHost() { return g_compilerHost; }
dsDEFERRED_CALL_QUEUE *kvlGetPostedCalls() { return g_postedCalls; }
dsDEFERRED_CALL_QUEUE *kvlGetFrameCalls() { return g_frameCalls; }

bool kvlHostSystemInit() {
  JoinConfiguration();
  if (!kvlSystemInit(kvlConfiguredStackSize())) return false;
  kvlSYSTEM *system = kvlGetSystem();
  kvlInstallErrorHandlers();
  system->AddClassLoadedListener(kvlCLASS_CALLBACK(&kvlOnClassCreated));
  resGetKvoDescLibrary();

  g_compilerHost = new kvlCOMPILER_HOST(system);
  g_compilerHost->options.warningsAsErrors = false;
  g_compilerHost->options.configurationMode = kvlGetConfigurationMode();
  g_compilerHost->options.debugInfo = false;
  g_compilerHost->AddSourceRoot(g_pathCommonKvl.Get().CStr());
  g_compilerHost->AddSourceRoot(g_pathKvl.Get().CStr());

  kvlResetPendingBrands();

  const uint32_t thread = osGetCurrentThreadId();
  g_postedCalls = new dsDEFERRED_CALL_QUEUE(thread);
  g_frameCalls = new dsDEFERRED_CALL_QUEUE(thread);
  kvlInstallCompiledModuleSink();
  return true;
}

void kvlHostSystemDone() {
  kvlRemoveCompiledModuleSink();
  // Calls still waiting run first: their executors may reach the system.
  if (g_postedCalls || g_frameCalls) kvlDrainCallQueues();
  delete g_postedCalls;
  g_postedCalls = nullptr;
  delete g_frameCalls;
  g_frameCalls = nullptr;
  kvlResetPendingBrands();
  kvlForgetClassBrands();
  // The ".kvo" brands describe classes of this system: they go with it.
  if (dsNAMED_ITEM *kvo = resFindManagerByExtension(resGetManagerRegistry(), ".kvo")) kvo->Clear();
  delete g_compilerHost;
  g_compilerHost = nullptr;
  kvlSystemDone();
}

bool kvlCallEntryPoint() {
  apLOG(apLOG_LEVEL_MESSAGE, "engine/startup", "%s", "Calling KVL entry point...");
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return false;
  kvlCLASS *cls = *system->FindClassByName(kvlEntryClassName());
  const char *variable = kvlEntryVariableName();
  if (!cls || !variable || !*variable) return false;
  cls->AddRef();
  kvlOBJ_REF *named = system->FindNamedObject(variable);
  const kvlOBJECT *before = named ? named->Get() : nullptr;
  kvlOBJECT_INIT init;
  init.name = variable;
  kvlOBJ_REF object;
  const bool failed = system->CreateObject(system->GetCurrentContext(), cls, init, object);
  object.Reset();  // the named-object table keeps it
  if (failed) {
    // An entry object whose constructor failed is not left behind under the
    // entry name: nothing would terminate it, and the next entry (a restart)
    // could not take the name.
    named = system->FindNamedObject(variable);
    if (named && named->Get() != before && !named->IsDead()) system->DisposeObjRef(kvlOBJ_REF(*named));
  }
  cls->Release();
  return !failed;
}

void kvlCallTermination() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  kvlOBJ_REF entry;
  if (kvlOBJ_REF *named = system->FindNamedObject(kvlEntryVariableName())) entry = *named;
  if (!entry.IsDead()) {
    constexpr uint32_t kTerm = kvlNameHash("Term");
    const int32_t index = entry.Get()->GetClass()->FindMemberByHash(kTerm);
    // A missing or failing Term does not stop the termination.
    if (index >= 0 && entry.Get()->GetClass()->IsFunction(index)) kvlObjRefCallFunction(entry, index, 0, nullptr);
  }
  kvlDrainCallQueues();
  if (!entry.IsDead()) system->DisposeObjRef(entry);
  SettlePendingCalls();
}

void kvlProcessPendingCalls(const char *) { SettlePendingCalls(); }

void kvlDrainCallQueues() {
  do {
    Flush(g_frameCalls);
    Flush(g_postedCalls);
  } while (!QueuesEmpty());
}

// ---------------------------------------------------------------------------
// The engine's side
// ---------------------------------------------------------------------------

namespace {

// A script source read by the description system: parsed now, linked by
// the compile step after the list.
bool CompileSourceResource(const char *baseName, const uint8_t *bytes, int32_t size) {
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  if (!host) return false;
  dsSTRING module = host->ModuleNameFromFileName(baseName);
  if (module.IsEmpty()) module = kvlMakeModuleName(dsSTRING(baseName ? baseName : ""));
  if (module.IsEmpty()) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/kvl", "Can't resolve kvl module path '%s'", baseName ? baseName : "");
    return false;
  }
  kvlClearNativeError();
  if (!host->AddModuleBuffer(module, bytes, size)) return true;  // loaded or pending already
  if (host->RunImportQueue()) return true;
  apLOG(apLOG_LEVEL_ERROR, "res/loading/kvl", "Can't load module %s: %s", module.CStr(),
        kvlGetNativeError().message.CStr());
  return false;
}

bool LoadScriptBrand(const char *baseName, const char *extension) {
  if (!baseName || !extension) return false;
  if (strcmp(extension, "kvo") == 0) return kvlFindKvoDesc(baseName) != nullptr;
  const dsSTRING dotted = dsSTRING(".") + extension;
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), dotted.CStr());
  if (!item) return true;  // no library of that kind: nothing to bind
  return static_cast<resDESC_LIBRARY *>(item)->FindClassOrBrand(baseName) != nullptr;
}

bool InitStep(const char *) { return true; }

const resSCRIPT_RUNTIME kScriptRuntime = {InitStep, CompileSourceResource, LoadScriptBrand, nullptr, nullptr};

}  // namespace

void kvlHostConnectEngine() {
  const bool dravo = apCfgVars::Debug_DravoResSystem.Get();
  kvlSetBrandFlags(!dravo, !apCfgVars::Preload_useLsa.Get() && !resLoadingCfgVars::Preload_usePaks.Get() && !dravo);
  static bool s_callbacksAdded = false;
  if (!s_callbacksAdded) {
    s_callbacksAdded = true;
    resPostPreloadCallbacks().Add(dsCALLABLE<void()>([]() { kvlRunCompileStep(); }));
    resPostPreloadCallbacks().Add(dsCALLABLE<void()>(&kvlRunPendingBrands));
  }
  kvlRegisterResourceLoaders();
  resSetScriptRuntime(&kScriptRuntime);
}

void kvlHostDisconnectEngine() {
  resSetScriptRuntime(nullptr);
  kvlUnregisterResourceLoaders();
}
