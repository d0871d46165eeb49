// vidSDR_PARAM_REF: a reference to one animatable shader parameter, resolved
// from its text ("vid.sdr.<class>.<parameter>") when a description is read,
// so that nothing looks names up while rendering.
#pragma once

#include <cstdint>

#include "drv/source/video/shaders/vid_sdr_desc.h"

struct vidSDR_PARAM_REF {
  int32_t shaderClass = vidSDR_DESC_COUNT;  // vidSDR_DESC_COUNT: none
  int64_t paramOffset = 0;                  // byte offset in the class's parameter block
};

// Resolves text (the "vid.sdr." prefix is optional). A dedicated server has
// no shaders: every reference there reads as none, as does an empty text or
// an unknown class.
void vidSdrParamRefFromText(const char *text, vidSDR_PARAM_REF &out);
