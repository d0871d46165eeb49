// Compiled modules from resources: read, queued, linked as one set.
#include "kvl/host/kvl_compiled_modules.h"

#include "common/ap/log/ap_log.h"
#include "kvl/binary/kvlb_linker.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/host/kvl_res_loaders.h"
#include "kvl/runtime/kvl_system.h"

namespace {

constexpr const char *kChannel = "res/loading/kvl";

kvlMODULE_IMAGES &Queue() {
  static kvlMODULE_IMAGES *queue = new kvlMODULE_IMAGES;
  return *queue;
}

void ClearQueue() {
  for (kvlMODULE_IMAGE *image : Queue()) delete image;
  Queue().Clear();
}

}  // namespace

bool kvlQueueCompiledModule(const char *name, const uint8_t *bytes, int32_t size) {
  // The reader names the image from the file.
  kvlMODULE_IMAGE *image = new kvlMODULE_IMAGE(dsSTRID(), 0);
  // A file of another compiler version reads as an empty, nameless image:
  // nothing of it can be linked.
  if (!kvlModuleReadBuffer(bytes, size, *image) || image->name.IsEmpty()) {
    delete image;
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Compiled module '%s' could not be read", name ? name : "");
    return false;
  }
  Queue().Add(image);
  return true;
}

// The whole set links or none of it: the linker commits nothing on failure.
bool kvlLinkCompiledModules() {
  if (Queue().IsEmpty()) return true;
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Compiled modules can't be linked without a script system");
    ClearQueue();
    return false;
  }
  kvlLINKER linker(Queue(), system);
  const bool linked = linker.Link();
  ClearQueue();
  return linked;
}

void kvlInstallCompiledModuleSink() {
  kvlCOMPILED_MODULE_SINK sink;
  sink.addImage = &kvlQueueCompiledModule;
  sink.link = &kvlLinkCompiledModules;
  // Bundles have no reader yet: their loads keep failing with the loader's
  // own message.
  kvlSetCompiledModuleSink(sink);
}

void kvlRemoveCompiledModuleSink() {
  kvlSetCompiledModuleSink(kvlCOMPILED_MODULE_SINK());
  ClearQueue();
}

int kvlQueuedCompiledModules() { return Queue().Length(); }
