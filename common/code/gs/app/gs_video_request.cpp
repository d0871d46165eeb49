// The requested video configuration, the display flags and the window-mode
// toggle.
#include "gs/app/gs_video_request.h"

#include <atomic>

#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_config.h"
#include "gs/engine_control/gs_eng_ctrl.h"

namespace {

int32_t ReadInt(const apCONFIG *config, const char *path, int32_t fallback) {
  int32_t value = fallback;
  if (config && apCfgHasValue(config, path)) apCfgGetValue(config, path).TryGetInt(value);
  return value;
}

void WriteInt(apCONFIG *config, const char *path, int32_t value) {
  dsJSON parent;
  dsSTRING key;
  apCfgMakeParent(config, path, parent, key);
  config->SetInt(path, value);
}

std::atomic<int32_t> g_appliedMode{0};
std::atomic<int32_t> g_requestedMode{1};

}  // namespace

gsVIDEO_REQUEST gsReadVideoRequest() {
  const apCONFIG *config = apGetConfig();
  gsVIDEO_REQUEST r;
  r.windowMode = ReadInt(config, "Video.WindowMode", r.windowMode);
  r.width = ReadInt(config, "Video.OutputSizeX", r.width);
  r.height = ReadInt(config, "Video.OutputSizeY", r.height);
  r.x = ReadInt(config, "Video.WindowPosX", r.x);
  r.y = ReadInt(config, "Video.WindowPosY", r.y);
  g_requestedMode = r.windowMode;
  return r;
}

void gsWriteVideoRequest(const gsVIDEO_REQUEST &r) {
  apCONFIG *config = apGetOrCreateConfig();
  WriteInt(config, "Video.WindowMode", r.windowMode);
  WriteInt(config, "Video.OutputSizeX", r.width);
  WriteInt(config, "Video.OutputSizeY", r.height);
  WriteInt(config, "Video.WindowPosX", r.x);
  WriteInt(config, "Video.WindowPosY", r.y);
  apCfgSaveSection(config, "video", false);
  g_requestedMode = r.windowMode;
}

int32_t gsGetRequestedWindowMode() { return g_requestedMode.load(); }

std::recursive_mutex &gsDisplayLock() {
  static std::recursive_mutex lock;
  return lock;
}

gsDISPLAY_FLAGS &gsDisplayFlags() {
  static gsDISPLAY_FLAGS flags;
  return flags;
}

int32_t gsGetAppliedWindowMode() { return g_appliedMode.load(); }
void gsSetAppliedWindowMode(int32_t mode) { g_appliedMode.store(mode); }

bool gsIsFullscreen() { return apGetConfig() && gsReadVideoRequest().windowMode != 0; }
bool gsIsWindowMode2() { return apGetConfig() && gsReadVideoRequest().windowMode == gsWINDOW_MODE_EXCLUSIVE; }

bool gsIsWiderThan16By9() {
  if (!apGetConfig()) return false;
  const gsVIDEO_REQUEST r = gsReadVideoRequest();
  if (r.height <= 0) return false;
  return static_cast<float>(r.width) / static_cast<float>(r.height) > static_cast<float>(1.7777777777777777);
}

void gsToggleWindowMode() {
  gsVIDEO_REQUEST r = gsReadVideoRequest();
  const int32_t old = r.windowMode;
  r.windowMode = old == gsWINDOW_MODE_WINDOWED ? gsWINDOW_MODE_EXCLUSIVE : gsWINDOW_MODE_WINDOWED;
  gsWriteVideoRequest(r);
  if (r.windowMode != old)
    if (gsENG_CTRL *control = gsGetEngCtrl()) control->Notify(gsENG_CTRL_ON_WINDOW_MODE, old, r.windowMode);
}
