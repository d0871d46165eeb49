// The ambient-occlusion passes.
#include "render/pipeline/rend_ssao.h"

#include <cmath>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "render/pipeline/rend_renderer.h"
#include "render/texture/txm_rt_mng.h"

namespace {
const int32_t kTiles[8][2] = {{32, 8}, {8, 8}, {8, 16}, {8, 32}, {8, 64}, {8, 128}, {16, 32}, {32, 16}};
const float kPi = 3.14159265358979f;

void Unbind(vidDRIVER_INTERFACE &c, std::initializer_list<int32_t> slots) {
  for (int32_t s : slots) c.BindTexture(s, nullptr);
}
}  // namespace

rendDISPATCH rendDispatchGroups(int32_t tileKind, int32_t width, int32_t height) {
  if (tileKind < 0 || tileKind >= 8 || width <= 0 || height <= 0) return {};
  const int32_t w = kTiles[tileKind][0], h = kTiles[tileKind][1];
  return {static_cast<uint32_t>((width + w - 1) / w), static_cast<uint32_t>((height + h - 1) / h)};
}

bool rendSSAO::IsActive(uint32_t cameraFlags) const {
  return quality > 0 && enabled && (cameraFlags & rendCAMERA_SSAO_MASK) == rendCAMERA_SSAO_WANTED;
}

void rendSSAO::Prepare(const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in) {
  prepared = IsActive(camera.flags) && computeModeAvailable;
  if (!prepared || !in.context) return;
  vidRENDER_TARGET *input = quality == 2 ? in.depthFull : in.depthHalf;
  if (!input) input = in.depthFull;
  in.context->TransitionCompute(input, true);
}

void rendSSAO::Run(vidRENDER_TARGET *result, const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in) {
  if (camera.flags & rendCAMERA_SKIP_SSAO) return;
  if (!in.context) return;
  vidDRIVER_INTERFACE &c = *in.context;
  if (in.renderer) in.renderer->ResetPassState();

  if (IsActive(camera.flags) && in.targets && result) {
    const bool full = quality == 2;
    work1 = in.targets->Acquire(in.targetFlags | (full ? 0x80001u : 2u),
                                full ? txmRT_SSAO_FULLRES_TMP : txmRT_SSAO_HALFRES_TMP1, 1);
    if (!full) work2 = in.targets->Acquire(in.targetFlags | 2u, txmRT_SSAO_HALFRES_TMP2, 1);
    if (work1 && (full || work2)) {
      Compute(result, camera, in);
      if (!prepared) ReleaseTargets(*in.targets);
      return;
    }
    // Without its work targets the pass cannot run: release what was taken
    // and leave no occlusion rather than stale data.
    apLOG(apLOG_LEVEL_ERROR, "render", "SSAO work targets unavailable; the result is cleared");
    ReleaseTargets(*in.targets);
  }
  c.PushRenderTargets();
  c.SetRenderTarget(result);
  c.ClearTargets(255, 255, 255, 255);
  c.PopRenderTargets();
}

void rendSSAO::WriteSizeConstants(const rendSSAO_INPUTS &in, const vidRENDER_TARGET &t) {
  if (!in.constants) return;
  const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
  float block[kConstantRecords][4] = {};
  block[0][0] = w;
  block[0][1] = h;
  block[0][2] = in.frameValue;
  block[0][3] = 0.0f;
  // The "ssao" description's parameter block.
  block[2][0] = 1.0f / w;
  block[2][1] = 1.0f / h;
  block[2][2] = 0.5f / w;
  block[2][3] = 0.5f / h;
  block[3][0] = parameters[0];
  block[3][1] = parameters[1];
  block[3][2] = 1.0f / parameters[2];
  block[3][3] = parameters[3];
  std::memcpy(block[4], projectionRows, sizeof(float) * 12);
  in.context->UpdateBuffer(in.constants, 0, block, kConstantRecords);
}

void rendSSAO::Compute(vidRENDER_TARGET *result, const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in) {
  vidDRIVER_INTERFACE &c = *in.context;
  const bool full = quality == 2;
  std::memcpy(projectionRows, camera.projection, sizeof(projectionRows));

  c.PushRenderTargets();
  c.SetComputeMode(prepared);
  c.BindTargetForWrite(work1);

  // Occlusion mask.
  c.BeginEvent(rendGPU_EVENT_SSAO_MASK);
  c.BindTexture(0, full ? in.depthFull : in.depthHalf);
  c.BindTexture(1, full ? in.normalsFull : in.normalsHalf);
  c.BindTexture(2, in.second);
  c.BindTexture(3, in.noise);
  if (in.constants) {
    WriteSizeConstants(in, *work1);
    float camRecord[4] = {std::tan(camera.fovX * kPi / 360.0f), std::tan(camera.fovY * kPi / 360.0f),
                          camera.nearValue, camera.nearValue * camera.depthRatio};
    c.UpdateBuffer(in.constants, 1, camRecord, 1);
    c.SetConstantBuffers(0, in.constants);
  }
  c.SetPass(rendPASS_SSAO, 0);
  rendDISPATCH g = rendDispatchGroups(TileKind(), work1->width, work1->height);
  c.Dispatch(g.x, g.y, 1);
  Unbind(c, {0, 1, 2, 3});
  c.EndEvent(rendGPU_EVENT_SSAO_MASK);

  c.BeginEvent(rendGPU_EVENT_SSAO_BLUR);
  if (full) {
    FilterPass(in, result, work1, false);
    c.EndEvent(rendGPU_EVENT_SSAO_BLUR);
  } else {
    FilterPass(in, work2, work1, false);
    c.EndEvent(rendGPU_EVENT_SSAO_BLUR);
    c.BeginEvent(rendGPU_EVENT_SSAO_UPSCALE);
    FilterPass(in, result, work2, true);
    c.EndEvent(rendGPU_EVENT_SSAO_UPSCALE);
  }

  if (prepared) c.TransitionCompute(result, false);
  Unbind(c, {0, 1, 2});
  c.SetComputeMode(false);
  c.PopRenderTargets();
}

void rendSSAO::FilterPass(const rendSSAO_INPUTS &in, vidRENDER_TARGET *dst, vidRENDER_TARGET *src, bool upscale) {
  vidDRIVER_INTERFACE &c = *in.context;
  c.BindTargetForWrite(dst);
  c.BindTexture(0, src);
  c.BindTexture(1, quality == 2 ? in.depthFull : in.depthHalf);
  if (upscale) c.BindTexture(2, in.depthFull);
  WriteSizeConstants(in, *dst);
  c.SetPass(rendPASS_SSAO, upscale ? 2 : 1);
  rendDISPATCH g = rendDispatchGroups(TileKind(), dst->width, dst->height);
  c.Dispatch(g.x, g.y, 1);
  Unbind(c, {4, 0, 3});
}

void rendSSAO::ReleaseTargets(txmRT_MNG &targets) {
  if (work1) targets.Release(work1);
  if (work2) targets.Release(work2);
  work1 = nullptr;
  work2 = nullptr;
}

void rendSSAO::CopyParameters(float out[4], int32_t &word) const {
  for (int32_t i = 0; i < 4; ++i) out[i] = parameters[i];
  word = parameterWord;
}
