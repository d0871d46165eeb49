// Water extension type index. The once state keeps concurrent first callers
// from taking two indices: the loser yields until the winner has stored it.
#include "render/water/water_ext.h"

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/threads/ap_atomic.h"
#include "gs/scene/scn_inst_slot.h"

namespace {
int32_t g_state = apONCE_NOT_STARTED;
int32_t g_index = -1;
}  // namespace

int32_t &waterExtTypeIndex(int32_t &out) {
  if (apOnceBegin(&g_state)) {
    g_index = dsNewTypeIndex();
    apOnceEnd(&g_state);
  }
  out = g_index;
  return out;
}

bool waterExtInit() {
  scnSetWaterExtTypeIndexHook(&waterExtTypeIndex);
  return true;
}

void waterExtDone() { scnSetWaterExtTypeIndexHook(nullptr); }
