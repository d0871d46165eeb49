// Start-up and teardown of the packages.
#include "engine/resources/loading/pak/res_pak_startup.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/startup/ap_service_registry.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/pak/res_pak_load.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/pak/res_pak_settings.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/read/res_async_read.h"
#include "engine/resources/loading/registry/res_loading_environment.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_disk_queue.h"
#include "engine/resources/loading/startup/res_load_plans_startup.h"

namespace {
constexpr const char *kChannel = "res/loading/pak_manager";

// Reads by tag that name no pak search the mounted ones, the last mounted
// first; the disk queue carries the manager they search.
fioZIP_PAK *FindPakForTag(void *pakManager, const dsSTRING_REF &tag) {
  if (!pakManager) return nullptr;
  return static_cast<resPAK_MANAGER *>(pakManager)->FindFile(tag).pak;
}
}  // namespace

bool resPaksEngineInit(apSERVICE_REGISTRY &registry) {
  resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>();
  if (!manager) {
    manager = new resPAK_MANAGER();
    if (!registry.Put(manager)) return false;
  }
  resLOADING_DISK_QUEUE *queue = registry.Get<resLOADING_DISK_QUEUE>();
  if (queue) queue->SetPakManager(manager);
  resSetPakFinder(FindPakForTag);
  if (resLOADING_ENVIRONMENT *environment = registry.Get<resLOADING_ENVIRONMENT>())
    environment->pakManager = manager;
  resRegisterPakLoaders(registry);
  resLoadPlansStartup();
  if (!resLoadingCfgVars::Preload_usePaks.Get()) return true;

  resPAK_LIST_SETTINGS settings;
  if (!resGetPakListSettings(settings)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Preload.paks is malformed: every element must be an object with a \"name\"");
    return false;
  }
  manager->Init(settings);
  if (queue)
    for (const dsSTRING &name : settings.initial) queue->PrefetchFile(manager->GetPakPath(name).CStr());
  return true;
}

static int LoadPakList(resPAK_MANAGER &manager, const resPAK_NAMES &list, const resPATH_CONTEXT *context) {
  int loaded = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    resSERVICE_SET services;
    resSetPathContext(services, context ? *context : resPATH_CONTEXT());
    fioZIP_PAK *pak = manager.LookupPak(list.names[i]);
    loaded += resPakLoad(pak, list.names[i], &services) ? 1 : 0;
    if (pak) pak->Release();
  }
  return loaded;
}

int resLoadStartupPaks(apSERVICE_REGISTRY &registry, const resPATH_CONTEXT *context) {
  resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>();
  if (!manager) return 0;
  return LoadPakList(*manager, manager->GetBootPaks(), context) + LoadPakList(*manager, manager->GetInitialPaks(), context);
}

int resLoadInitialPaks(apSERVICE_REGISTRY &registry, const resPATH_CONTEXT *context) {
  resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>();
  return manager ? LoadPakList(*manager, manager->GetInitialPaks(), context) : 0;
}

void resPaksEngineShutdown(apSERVICE_REGISTRY &registry) {
  resLoadPlansShutdown();
  resUnregisterPakLoaders();
  resSetPakFinder(nullptr);
  resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>();
  resLOADING_DISK_QUEUE *queue = registry.Get<resLOADING_DISK_QUEUE>();
  if (queue && manager && queue->GetPakManager() == manager) queue->SetPakManager(nullptr);
  if (manager) manager->UnmountAll();
}
