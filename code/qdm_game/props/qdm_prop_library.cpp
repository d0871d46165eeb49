// The ".prop" description library, built once under a guard.
#include "qdm_game/props/qdm_prop_library.h"

#include <atomic>
#include <thread>

#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"

namespace {
// 0 not built, 1 being built, 2 built.
std::atomic<int32_t> g_state{0};
}  // namespace

resDESC_LIBRARY *propGetDescLibrary() {
  for (;;) {
    int32_t expected = 0;
    if (g_state.compare_exchange_strong(expected, 1)) break;
    if (expected == 2) {
      // The registry owns the library; it is gone after resDestroyManagers.
      dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), ".prop");
      if (item) return static_cast<resDESC_LIBRARY *>(item);
      if (g_state.compare_exchange_strong(expected, 1)) break;
      continue;
    }
    std::this_thread::yield();
  }
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), ".prop");
  resDESC_LIBRARY *library = item ? static_cast<resDESC_LIBRARY *>(item)
                                   : new resDESC_LIBRARY("properties", ".prop", true, true);
  g_state.store(2);
  return library;
}
