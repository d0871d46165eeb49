// The material slots' parameter resolver over vidSdrParamRefFromText.
#include "drv/source/video/shaders/vid_sdr_slot_param.h"

#include "drv/source/video/shaders/vid_sdr_param_ref.h"
#include "engine/resources/desc/material/mtl_slot_desc.h"

namespace {

void Resolve(const char *text, int32_t &shader, int64_t &offset) {
  vidSDR_PARAM_REF ref;
  vidSdrParamRefFromText(text, ref);
  shader = ref.shaderClass;
  offset = ref.paramOffset;
}

}  // namespace

void vidSdrInstallSlotParamResolver() { mtlSetShaderParamResolver(Resolve); }
