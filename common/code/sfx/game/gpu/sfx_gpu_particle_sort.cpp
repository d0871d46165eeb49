// The GPU particle sort: runs of 512 are sorted in group memory, then merge
// stages of doubling block size combine them. Steps whose compare distance
// exceeds 256 need a dispatch each (they cross groups); the rest of a stage
// finishes inside each group of 512 in one dispatch.
#include "sfx/game/gpu/sfx_gpu_particle_sort.h"

#include "common/ap/log/ap_log.h"
#include "drv/source/video/context/vid_gpu.h"

namespace {
// The indirect dispatch arguments: group counts and two words the first pass
// keeps for itself.
constexpr int32_t kArgsElements = 5;
constexpr int32_t kArgsUsage = 5;
constexpr uint32_t kArgsFlags = vidBUF_SHADER_READ | vidBUF_UNORDERED | vidBUF_INDIRECT_ARGS;
}  // namespace

bool sfxGPU_PARTICLE_SORT::Create(vidDRIVER &driver) {
  if (IsCreated()) return true;
  constantPage_ = driver.CreateGpuBuffer(kConstantRecords * 16, 0);
  dispatchArgs_ = driver.CreateVertexBuffer(4, kArgsUsage, kArgsFlags, kArgsElements, 4, nullptr);
  if (!IsCreated()) {
    apLOG(apLOG_LEVEL_ERROR, "sfx", "Cannot create the particle sort buffers");
    Release(driver);
    return false;
  }
  return true;
}

void sfxGPU_PARTICLE_SORT::Release(vidDRIVER &driver) {
  if (constantPage_) driver.ReleaseObject(constantPage_);
  if (dispatchArgs_) driver.DestroyBuffer(dispatchArgs_);
  constantPage_ = nullptr;
  dispatchArgs_ = nullptr;
}

bool sfxGPU_PARTICLE_SORT::Sort(vidDRIVER_INTERFACE &ctx, int32_t n, vidGPU_BUFFER *indexBuffer,
                                sfxGPU_PARTICLE_DATA &data) {
  if (n <= 0) return true;
  if (!IsCreated() || !indexBuffer) {
    apLOG(apLOG_LEVEL_ERROR, "sfx", "Particle sort called without its buffers");
    return false;
  }
  dispatchCount_ = 0;
  ctx.PushFlag(ctx.TopPassState() == 1);
  ctx.PushRenderTargets();
  ctx.UnbindRenderTargets();

  // Pass 1 writes the arguments of pass 2 from the live count on the GPU.
  ctx.SetPass(shaderIndex_, sfxSORT_PERM_WRITE_ARGS);
  data.BindResources(ctx);
  data.SetConstants(ctx);
  ctx.SetUnorderedAccessBuffer(0, dispatchArgs_);
  ctx.Dispatch(1, 1, 1);
  ++dispatchCount_;

  ctx.SetPass(shaderIndex_, sfxSORT_PERM_SORT_RUNS);
  ctx.SetUnorderedAccessBuffer(1, indexBuffer);
  data.SetConstants(ctx);
  ctx.DispatchIndirect(dispatchArgs_, 0);
  ++dispatchCount_;

  ctx.SetConstantBuffers(sfxSORT_SLOT_SORT_CONSTANTS, constantPage_);
  if (n > kRun) {
    for (int64_t h = kRun;; h *= 2) {
      if (MergeStage(ctx, h, n, indexBuffer, data)) break;
    }
  }

  ctx.SetUnorderedAccessBuffer(0, nullptr);
  ctx.SetUnorderedAccessBuffer(1, nullptr);
  ctx.PopRenderTargets();
  ctx.PopFlag();
  return true;
}

bool sfxGPU_PARTICLE_SORT::MergeStage(vidDRIVER_INTERFACE &ctx, int64_t h, int64_t n, vidGPU_BUFFER *indexBuffer,
                                      sfxGPU_PARTICLE_DATA &data) {
  ctx.SetPass(shaderIndex_, sfxSORT_PERM_MERGE_STEP);
  ctx.SetUnorderedAccessBuffer(1, indexBuffer);
  data.SetConstants(ctx);

  int64_t f = h;
  while (f < n) f *= 2;
  const uint32_t groups = static_cast<uint32_t>(f / kRun);
  const bool last = 2 * h >= n;

  // The first step flips (compares mirrored partners across the block), the
  // following ones disperse at halving distances.
  for (int64_t s = h; s > kRun / 2; s /= 2) {
    int32_t record[4];
    if (s == h) {
      record[0] = static_cast<int32_t>(s), record[1] = static_cast<int32_t>(2 * h - 1), record[2] = -1;
    } else {
      record[0] = static_cast<int32_t>(s), record[1] = static_cast<int32_t>(s), record[2] = 1;
    }
    record[3] = 0;
    ctx.UpdateBuffer(constantPage_, 0, record, 1);
    ctx.SetConstantBuffers(sfxSORT_SLOT_SORT_CONSTANTS, constantPage_);
    ctx.Dispatch(groups, 1, 1);
    ++dispatchCount_;
  }

  ctx.BufferBarrier(indexBuffer);
  ctx.SetPass(shaderIndex_, sfxSORT_PERM_FINISH);
  ctx.SetUnorderedAccessBuffer(1, indexBuffer);
  data.SetConstants(ctx);
  ctx.Dispatch(groups, 1, 1);
  ++dispatchCount_;
  return last;
}
