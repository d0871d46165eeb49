// Resolution of shader parameter references from their text.
#include "drv/source/video/shaders/vid_sdr_param_ref.h"

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ds/ds_string.h"

void vidSdrParamRefFromText(const char *text, vidSDR_PARAM_REF &out) {
  out = vidSDR_PARAM_REF();
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get() || !text || !*text) return;

  static const char kPrefix[] = "vid.sdr.";
  if (std::strncmp(text, kPrefix, sizeof(kPrefix) - 1) == 0) text += sizeof(kPrefix) - 1;

  // Without a '.', the whole text names both the class and the parameter.
  const char *dot = std::strchr(text, '.');
  dsSTRING className(text);
  const char *paramName = text;
  if (dot) {
    className = dsSTRING(text, static_cast<int32_t>(dot - text));
    paramName = dot + 1;
  }

  int32_t index = vidSdrDescFindByName(className.CStr());
  if (index >= vidSDR_DESC_COUNT) return;
  out.shaderClass = index;
  out.paramOffset = vidSdrDescGet(index)->GetParamOffset(paramName);
}
