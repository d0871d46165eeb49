// The game library's module loader.
#include "kvl_game/modules/kvl_module_loading.h"

#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "kvl/pipeline/kvlp_compiler.h"

namespace {

const char *const kExtensions[] = {".kvc", ".kvl"};

// Compile diagnostics go to the log; the pipeline decides what fails.
class LOG_HANDLER : public kvlDIAG_HANDLER {
public:
  void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override {
    apLOG(e.level == kvlDIAG_ERROR ? apLOG_LEVEL_ERROR : apLOG_LEVEL_WARNING, "kvl/compiler", "%s(%d): %d: %s",
          e.position.name ? e.position.name : "", e.position.line, e.code, e.message.CStr());
  }
};

class GAME_LOADER : public kvlMODULE_LOADER {
public:
  explicit GAME_LOADER(kvlSYSTEM *system) : kvlMODULE_LOADER(system, &provider) {}
  kvlDIAG_HANDLER *GetHandler() override { return &handler; }
  kvlDIR_SOURCE_PROVIDER provider;
  LOG_HANDLER handler;
};

GAME_LOADER *g_loader = nullptr;

void AddConfiguredDir(const char *key) {
  apCONFIG *config = apGetConfig();
  if (!config || !apCfgHasValue(config, key)) return;
  dsJSON v = apCfgGetValue(config, key);
  if (v.GetKind() == dsJSON_STRING) kvlAddModuleSearchDir(v.GetString().CStr());
}

}  // namespace

bool kvlModuleLoaderCreate(kvlSYSTEM *system) {
  if (!system) return false;
  if (!g_loader) g_loader = new GAME_LOADER(system);
  AddConfiguredDir("Level.pathCommonKVL");
  AddConfiguredDir("Level.pathKVL");
  return true;
}

void kvlModuleLoaderDestroy() {
  delete g_loader;
  g_loader = nullptr;
}

kvlMODULE_LOADER *kvlGetModuleLoader() { return g_loader; }

void kvlAddModuleSearchDir(const char *dir) {
  if (g_loader && dir && *dir) g_loader->provider.AddSearchDir(dir);
}

bool kvlLoadModuleNow(const char *moduleName) {
  if (!g_loader || !moduleName) return false;
  if (g_loader->IsModuleKnown(moduleName)) return true;
  if (!g_loader->AddModuleByName(dsSTRING(moduleName))) return false;
  if (!g_loader->RunImportQueue()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/modules", "module '%s' could not be read", moduleName);
    return false;
  }
  // A module that does not compile is not loaded: say so, rather than
  // answer as if it were there.
  if (!g_loader->CompileBatch()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/modules", "module '%s' failed to compile", moduleName);
    return false;
  }
  return true;
}

bool kvlLoadModuleIfFound(const char *moduleName) {
  if (!g_loader || !moduleName) return false;
  if (!g_loader->provider.ModuleExists(moduleName, kExtensions, 2)) return false;
  return kvlLoadModuleNow(moduleName);
}
