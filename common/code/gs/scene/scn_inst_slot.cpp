// Extension lookup in an instance slot.
#include "gs/scene/scn_inst_slot.h"

namespace {
scnWATER_EXT_TYPE_INDEX_FN g_waterExtTypeIndex = nullptr;
}

void scnSetWaterExtTypeIndexHook(scnWATER_EXT_TYPE_INDEX_FN fn) { g_waterExtTypeIndex = fn; }

void *scnINST_SLOT::FindExtension(int32_t typeIndex) const {
  const int32_t n = used < kMaxExtensions ? used : kMaxExtensions;
  for (int32_t i = 0; i < n; ++i)
    if (extensions[i].typeIndex == typeIndex) return extensions[i].object;
  return nullptr;
}

void *scnINST_SLOT::FindWaterExtension() const {
  if (!g_waterExtTypeIndex) return nullptr;
  int32_t index = -1;
  return FindExtension(g_waterExtTypeIndex(index));
}
