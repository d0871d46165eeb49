// kvlGameLibInit and kvlGameLibDone.
#include "kvl_game/binding/kvl_game_lib.h"

#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_small_classes.h"
#include "kvl_game/values/kvl_game_int_functions.h"
#include "kvl_game/values/kvl_game_scrambled.h"

namespace {

// The built-in classes whose objects scripts make by the thousand.
const char *const kPooledBuiltins[] = {"delegate", "array", "dict", "ArrayIterator", "DictIterator", "EnumIterator"};
// Every pool starts with this many blocks (fewer when MaxSize is lower).
constexpr int32_t kPoolStartBlocks = 1000;

kvlCLASS *FindBuiltin(kvlSYSTEM *system, const char *name) {
  kvlCLASS *const *slot = system->FindClassByName(name);
  return slot ? *slot : nullptr;
}

}  // namespace

bool kvlGameLibInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "kvlGameLibInit: the script system is not running");
    return true;
  }
  if (kvlCfgVars::KVL_Runtime_Pools_Enabled.Get()) {
    for (const char *name : kPooledBuiltins)
      if (kvlCLASS *cls = FindBuiltin(system, name)) kvlClassCreatePool(cls, kPoolStartBlocks);
  }
  kvlGameIntFunctionsRegister(system);
  kvlGameScrambledRegister(system);
  kvlGameSmallClassesRegister(system);
  return true;
}

void kvlGameLibDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  // kvlClassReleasePool does nothing while pools are disabled, so a class
  // that never got a pool keeps its allocator.
  for (const char *name : kPooledBuiltins)
    if (kvlCLASS *cls = FindBuiltin(system, name)) kvlClassReleasePool(cls);
  kvlGameScrambledUnregister();
  kvlGameSmallClassesUnregister();
}
