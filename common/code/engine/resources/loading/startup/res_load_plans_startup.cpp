// Installs the load command list runner and the description-block preload
// into the "pak" and "desc_block" loaders.
#include "engine/resources/loading/startup/res_load_plans_startup.h"

#include "common/ap/streams/ap_stream.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/levellists/res_lsa.h"
#include "engine/resources/loading/pak/res_pak_load.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/tasks/res_load_runner.h"
#include "engine/resources/loading/tasks/res_load_task.h"

namespace {

int32_t RunPakLoadList(apSTREAM *stream, const resLOAD_CONTEXT &context, resSERVICE_SET *services, dsSTRING &error) {
  resLOAD_CMD_LIST list;
  if (!resReadLoadCmdList(stream, list)) {
    error = "pak.load_list is damaged";
    return resPAK_LOAD_NO_LIST;
  }
  resDumpLoadCmdList(list);
  resLOADING_ENVIRONMENT *environment =
      context.environment ? context.environment : resLOADER_REGISTRY::Get().GetEnvironment();
  resRunLoadCmdList(services, list, environment, services ? services->Get<resLOAD_CALLBACKS>() : nullptr);
  return 0;
}

int32_t PreloadDescBlock(const psSECTION &block, const resLOAD_CONTEXT &, resSERVICE_SET *services, dsSTRING &) {
  resLsaPreloadList(block, services, false);
  return 0;
}

}  // namespace

void resLoadPlansStartup() {
  resSetPakLoadListRunner(RunPakLoadList);
  resSetDescBlockHandler(PreloadDescBlock);
}

void resLoadPlansShutdown() {
  resSetPakLoadListRunner(nullptr);
  resSetDescBlockHandler(nullptr);
}
