// The process's video driver and the operations that need only it.
#include "drv/source/video/context/vid_gpu.h"

#include <atomic>

namespace {
std::atomic<vidDRIVER *> g_driver{nullptr};
}

void vidSetDriver(vidDRIVER *driver) { g_driver.store(driver); }

vidDRIVER *vidGetDriver() { return g_driver.load(); }

void vidDefragmentUnderLock() {
  vidDRIVER *d = g_driver.load();
  if (!d) return;
  d->EnterRenderingLock();
  d->DefragmentMemory();
  d->LeaveRenderingLock();
}
