// The game library's module object and frame hooks.
#include "kvl_game/startup/kvl_game_module.h"

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/modules/kvl_module_loading.h"
#include "kvl_game/schedulers/kvl_async_scheduler.h"

namespace {
kvlGAME_MODULE *g_module = nullptr;
dsARRAY<kvlGAME_FRAME_HOOK> g_frameHooks;
}  // namespace

void kvlGAME_MODULE::Init() { kvlAsyncSchedulersCreate(); }
void kvlGAME_MODULE::Done() { kvlAsyncSchedulersDestroy(); }

void kvlGAME_MODULE::Frame(float, float totalSeconds) {
  // A hook may add or remove hooks: walk a copy.
  dsARRAY<kvlGAME_FRAME_HOOK> hooks(g_frameHooks);
  for (kvlGAME_FRAME_HOOK hook : hooks) hook();
  if (kvlASYNC_SCHEDULER *s = kvlGetGameScheduler()) s->Tick(totalSeconds);
  if (kvlASYNC_SCHEDULER *s = kvlGetSystemScheduler()) s->Tick(totalSeconds);
}

void kvlGAME_MODULE::FrameReduced(float totalSeconds) {
  if (kvlASYNC_SCHEDULER *s = kvlGetSystemScheduler()) s->Tick(totalSeconds);
}

void kvlGAME_MODULE::ReleaseDeferredObjects() {
  if (kvlSYSTEM *s = kvlGetSystem()) s->FlushDeferredDestruction();
}

bool kvlGAME_MODULE::LoadModule(const char *moduleName) { return kvlLoadModuleNow(moduleName); }
bool kvlGAME_MODULE::LoadSourceModule(const char *moduleName) { return kvlLoadModuleIfFound(moduleName); }

kvlGAME_MODULE *kvlGetGameModule() { return g_module; }

bool kvlAsyncSchedulerInit() {
  if (!g_module) g_module = new kvlGAME_MODULE();
  g_module->Init();
  return true;
}

void kvlAsyncSchedulerDone() {
  if (!g_module) return;
  g_module->Done();
  delete g_module;
  g_module = nullptr;
}

void kvlGameFrameHooksAdd(kvlGAME_FRAME_HOOK hook) {
  if (hook) g_frameHooks.Add(hook);
}

void kvlGameFrameHooksRemove(kvlGAME_FRAME_HOOK hook) {
  for (int32_t i = 0; i < g_frameHooks.Length(); ++i)
    if (g_frameHooks[i] == hook) {
      g_frameHooks.RemoveAt(i);
      return;
    }
}
