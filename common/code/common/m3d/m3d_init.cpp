// The math library's start-up: its early module pair, added once.
#include "common/m3d/m3d_init.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/startup/ap_init.h"
#include "common/m3d/m3d_noise.h"

namespace {
volatile int32_t g_once = apONCE_NOT_STARTED;
bool g_added = false;
}  // namespace

bool m3dInit() {
  if (apOnceBegin(&g_once)) {
    g_added = apAddEarlyModule(m3dNoiseStartup, m3dNoiseShutdown);
    apOnceEnd(&g_once);
  }
  return g_added;
}
