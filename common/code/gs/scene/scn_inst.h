// scnINST: the part of a scene instance that the script library reads: its
// flag word and the renderer's last-visible frame. Stands in for the scene
// core's instance until that subsystem lands; the scene and the renderer
// own and write these, the script library only reads them.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_weak_ref.h"

// Instance flag: the actor carrying this instance keeps its script tags when
// a level is destroyed.
constexpr uint32_t scnINST_KEEP_TAGS_ON_LEVEL_DESTROY = 0x100;

/*
  scnINST: weakly referenced by listeners and holders that must not keep it
  alive. lastVisibleFrame is written by the render thread and read by
  worker threads, hence atomic; the flag word changes only on the thread
  that owns the scene.
*/
class scnINST : public dsWEAK_TARGET {
public:
  uint32_t flags = 0;
  // The visibility system's frame number in which the renderer last drew
  // this instance; far in the past for one never drawn.
  std::atomic<int32_t> lastVisibleFrame{INT32_MIN / 2};
};
