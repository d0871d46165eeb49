// The engine's job managers: the main thread's own queue, the engine worker
// pool, the level-loading thread, the render thread and the miscellaneous
// pool. Made by the engine start-up before the window exists, released at
// its end. A dedicated server has no render or misc manager: code that uses
// them accepts null.
#pragma once

#include <cstdint>

class apJOB_MANAGER;

extern apJOB_MANAGER *gsMainThread;         // no workers: the main thread runs its tasks while it waits
extern apJOB_MANAGER *engJobMng;            // the engine worker pool
extern apJOB_MANAGER *gsLevelLoadingMTMng;  // one level-loading worker
extern apJOB_MANAGER *gsRenderMng;          // the render thread (null on a dedicated server)
extern apJOB_MANAGER *gsMiscMng;            // miscellaneous pool (null on a dedicated server)
extern apJOB_MANAGER *gsRenderMTMng;        // the video driver's render workers, when it asks for any

// The frame graph keeps this many per-worker tasks for each engine worker
// step; a pool larger than that would leave workers without their task.
constexpr int32_t gsMAX_ENGINE_WORKERS = 8;

// Makes gsMainThread, engJobMng and gsLevelLoadingMTMng, and unless this is a
// dedicated server gsRenderMng and gsMiscMng. False (logged) when the
// engine worker count asked for is above gsMAX_ENGINE_WORKERS: the count is
// refused and no manager is made.
bool gsMT_InitJobMng();
// Makes gsRenderMTMng when workers > 0 and this is not a dedicated server.
bool gsMT_InitJobMngVideo(int32_t videoRenderWorkers);
void gsMT_DoneJobMngVideo();
// Stops and releases engJobMng, gsRenderMng, gsMiscMng, gsMainThread and
// gsLevelLoadingMTMng in that order; each pointer is cleared.
void gsMT_DoneJobMng();
// Releases whichever of gsRenderMng, gsRenderMTMng, gsMiscMng and
// gsMainThread still exists.
void gsMT_ReleaseJobManagers();

// The engine worker count (0 before gsMT_InitJobMng).
int32_t gsEngineWorkerCount();
