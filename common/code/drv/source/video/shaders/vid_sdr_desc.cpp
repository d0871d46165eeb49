// The registry of shader descriptions by class index.
#include "drv/source/video/shaders/vid_sdr_desc.h"

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_search.h"

namespace {
vidSDR_DESC *g_descs[vidSDR_DESC_COUNT] = {};
}

bool vidSdrDescRegister(int32_t classIndex, vidSDR_DESC *desc) {
  if (classIndex < 0 || classIndex >= vidSDR_DESC_COUNT) {
    apLOG(apLOG_LEVEL_ERROR, "video", "Shader description slot %d out of range", classIndex);
    return false;
  }
  g_descs[classIndex] = desc;
  return true;
}

vidSDR_DESC *vidSdrDescGet(int32_t classIndex) {
  return classIndex >= 0 && classIndex < vidSDR_DESC_COUNT ? g_descs[classIndex] : nullptr;
}

int32_t vidSdrDescFindByName(const char *name) {
  if (!name) return vidSDR_DESC_COUNT;
  for (int32_t i = 0; i < vidSDR_DESC_COUNT; ++i) {
    const char *own = g_descs[i] ? g_descs[i]->GetName() : nullptr;
    if (own && dsCompareTextNoCase(own, name) == 0) return i;
  }
  return vidSDR_DESC_COUNT;
}
