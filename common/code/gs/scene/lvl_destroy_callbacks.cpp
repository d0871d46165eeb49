// The level-destroyed callback list.
#include "gs/scene/lvl_destroy_callbacks.h"

#include "common/ap/log/ap_log.h"

namespace {

struct SLOT {
  int32_t id;
  lvlON_DESTROY_LEVEL callback;
};
constexpr int32_t kMaxCallbacks = 32;
SLOT g_slots[kMaxCallbacks];
int32_t g_count = 0;
int32_t g_nextId = 1;

}  // namespace

int32_t lvlRegisterOnDestroyLevel(lvlON_DESTROY_LEVEL callback) {
  if (!callback) return 0;
  if (g_count == kMaxCallbacks) {
    apLOG(apLOG_LEVEL_ERROR, "engine/startup", "No room for another level-destroyed callback");
    return 0;
  }
  g_slots[g_count] = SLOT{g_nextId++, callback};
  return g_slots[g_count++].id;
}

void lvlUnregisterOnDestroyLevel(int32_t id) {
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_slots[i].id != id) continue;
    for (int32_t j = i + 1; j < g_count; ++j) g_slots[j - 1] = g_slots[j];
    --g_count;
    return;
  }
}

void lvlRunOnDestroyLevel() {
  // A callback may unregister itself; walk a copy.
  SLOT slots[kMaxCallbacks];
  const int32_t count = g_count;
  for (int32_t i = 0; i < count; ++i) slots[i] = g_slots[i];
  for (int32_t i = 0; i < count; ++i) slots[i].callback();
}
