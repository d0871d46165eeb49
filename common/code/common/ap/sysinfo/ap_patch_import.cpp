// Patching one imported function of a loaded module: the module's dynamic
// relocations name the symbols it imports, and the slot each relocation
// fills holds the address that calls go through.
#include "common/ap/sysinfo/ap_sysinfo.h"

#include "platform/os/plat_process.h"

void *osPatchImport(const char *moduleName, const char *libraryName, const char *functionName, void *replacement) {
  if (!libraryName || !functionName || !replacement) return nullptr;
  void *address = platLoadedSymbol(libraryName, functionName, true);
  if (!address) return nullptr;
  return platPatchImportSlot(moduleName, functionName, address, replacement) ? address : nullptr;
}
