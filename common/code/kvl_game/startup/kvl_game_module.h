// kvlGAME_MODULE: the game library's module object, through which the
// engine's frame and its script loading reach the library; and the list of
// frame hooks other libraries append to.
#pragma once

#include <cstdint>

/*
 * kvlGAME_MODULE
 *
 * One instance, made by the scheduler step of the start-up list and
 * destroyed by kvlGameDone. It holds no data of its own: the schedulers
 * and the module loader it drives are the library's.
 */
class kvlGAME_MODULE {
public:
  // Creates the two delegate schedulers and registers their classes.
  void Init();
  void Done();
  // The frame hooks in order, then the game scheduler's tick, then the
  // system scheduler's, each with the total time in seconds.
  void Frame(float frameDelta, float totalSeconds);
  // The reduced frame pass: only the system scheduler.
  void FrameReduced(float totalSeconds);
  void ReleaseDeferredObjects();
  // Loads the named module at once; its result.
  bool LoadModule(const char *moduleName);
  // LoadModule when a ".kvc" or ".kvl" source of the name exists; false
  // when none does or when the module fails to load.
  bool LoadSourceModule(const char *moduleName);
};

kvlGAME_MODULE *kvlGetGameModule();
bool kvlAsyncSchedulerInit();
void kvlAsyncSchedulerDone();

// Frame hooks: plain functions run once per frame in order. Remove takes out
// the first equal entry and keeps the order of the rest.
typedef void (*kvlGAME_FRAME_HOOK)();
void kvlGameFrameHooksAdd(kvlGAME_FRAME_HOOK hook);
void kvlGameFrameHooksRemove(kvlGAME_FRAME_HOOK hook);
