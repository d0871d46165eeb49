// vidRECORDING_DRIVER and vidRECORDING_CONTEXT: a driver and a context with
// no device behind them. They keep every command in order, with the data
// written to buffers, so that host-side sequences (compute passes, state
// pushes) can be checked and replayed without a GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drv/source/video/buffers/vid_frame_buf_ring.h"
#include "drv/source/video/context/vid_gpu.h"

class vidRECORDING_BUFFER final : public vidGPU_BUFFER {
public:
  vidRECORDING_BUFFER(int32_t id, int32_t byteSize, int32_t usage, uint32_t flags);
  int32_t Id() const { return id_; }
  int32_t Usage() const { return usage_; }
  uint32_t Flags() const { return flags_; }
  std::vector<uint8_t> bytes;  // contents as of the last recorded update

private:
  int32_t id_;
  int32_t usage_;
  uint32_t flags_;
};

class vidRECORDING_DRIVER final : public vidDRIVER {
public:
  using vidDRIVER::vidDRIVER;
  ~vidRECORDING_DRIVER() override;
  // The null driver of the start-up list: its "device" always exists.
  const char *GetName() const override { return "null"; }
  vidGPU_BUFFER *CreateGpuBuffer(int32_t size, int32_t usage) override;
  vidGPU_BUFFER *CreateVertexBuffer(int32_t elementSize, int32_t usage, uint32_t flags, int32_t count, int32_t stride,
                                    const void *initial) override;
  void ReleaseObject(vidGPU_BUFFER *object) override;
  void DestroyBuffer(vidGPU_BUFFER *buffer) override;
  // Counts the calls and the rendering-lock depth each was made at.
  void DefragmentMemory() override {
    ++defragmentCalls;
    lockDepthAtDefragment = RenderingLockDepth();
  }
  int32_t defragmentCalls = 0;
  int32_t lockDepthAtDefragment = 0;

  int32_t LiveBuffers() const { return static_cast<int32_t>(live_.size()); }

  // Rings the tests make (index = position); the driver owns them.
  vidFRAME_BUF_RING *AddFrameRing(int32_t capacity, int32_t elementSize);
  vidFRAME_BUF_RING *GetFrameRing(int32_t index) override;

private:
  bool Remove(vidGPU_BUFFER *buffer);
  std::vector<vidRECORDING_BUFFER *> live_;
  std::vector<std::unique_ptr<vidFRAME_BUF_RING>> rings_;
  int32_t nextId_ = 1;
};

enum vidRECORDED_OP : int32_t {
  vidREC_PUSH_FLAG,
  vidREC_POP_FLAG,
  vidREC_PUSH_RT,
  vidREC_POP_RT,
  vidREC_UNBIND_RT,
  vidREC_SET_PASS,         // a = shader index, b = permutation
  vidREC_SET_UAV,          // a = slot, buffer, b = initial count
  vidREC_SET_CONSTANTS,    // a = slot, buffer
  vidREC_UPDATE,           // a = first record, buffer, records = the data
  vidREC_DISPATCH,         // a, b, c = group counts
  vidREC_DISPATCH_INDIRECT,// buffer, a = offset
  vidREC_BARRIER,          // buffer
  vidREC_BIND_WRITE,       // a = target id
  vidREC_SET_RT,           // a = target id
  vidREC_CLEAR,            // a, b, c = r, g, b; records = {a}
  vidREC_BIND_TEXTURE,     // a = slot, b = texture id (0 none)
  vidREC_COMPUTE_MODE,     // a = on
  vidREC_COMPUTE_STATE,    // a = target id, b = enter
  vidREC_SET_PASS_DS,      // a = pass, b = depth-stencil state
  vidREC_DRAW_DYNAMIC,     // a = vertices, b = stride, c = indices; records = vertex words then indices
  vidREC_FULL_TARGET,      // records = {depth bits}
  vidREC_INDEX_RANGE,      // buffer, a = first index, b = count
  vidREC_EVENT_BEGIN,      // a = event id
  vidREC_EVENT_END,        // a = event id
};

struct vidRECORDED_CMD {
  vidRECORDED_OP op = vidREC_PUSH_FLAG;
  int32_t a = 0, b = 0, c = 0;
  int32_t buffer = 0;  // recording id; 0 for none
  std::vector<int32_t> records;  // UpdateBuffer payload as 32-bit words
};

class vidRECORDING_CONTEXT final : public vidDRIVER_INTERFACE {
public:
  void PushFlag(bool value) override;
  void PopFlag() override;
  int32_t TopPassState() const override { return passState; }
  void PushRenderTargets() override;
  void PopRenderTargets() override;
  void UnbindRenderTargets() override;
  void SetPass(int32_t shaderIndex, int32_t permutation) override;
  void SetUnorderedAccessBuffer(int32_t slot, vidGPU_BUFFER *buffer, int32_t initialCount = -1) override;
  void SetConstantBuffers(int32_t slot, vidGPU_BUFFER *buffer) override;
  bool UpdateBuffer(vidGPU_BUFFER *buffer, int32_t first, const void *records, int32_t count) override;
  void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  void DispatchIndirect(vidGPU_BUFFER *args, int32_t offset) override;
  void BufferBarrier(vidGPU_BUFFER *buffer) override;
  void BindTargetForWrite(vidRENDER_TARGET *target) override;
  void SetRenderTarget(vidRENDER_TARGET *target) override;
  void ClearTargets(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void BindTexture(int32_t slot, vidRENDER_TARGET *texture) override;
  void SetComputeMode(bool on) override;
  void TransitionCompute(vidRENDER_TARGET *target, bool enter) override;
  void SetPassWithDepthStencil(int32_t passIndex, uint32_t depthStencilState) override;
  void DrawDynamic(const void *vertices, int32_t vertexCount, int32_t stride, const uint16_t *indices,
                   int32_t indexCount) override;
  void DrawFullTarget(float depth) override;
  void SetIndexRange(vidGPU_BUFFER *indexBuffer, int32_t first, int32_t count) override;
  void BeginEvent(int32_t eventId) override;
  void EndEvent(int32_t eventId) override;

  // Inspection
  int32_t CountOf(vidRECORDED_OP op) const;
  // Depths of the two stacks: both 0 after balanced work.
  int32_t FlagDepth() const { return static_cast<int32_t>(flags.size()); }
  int32_t RenderTargetDepth() const { return rtDepth; }

  std::vector<vidRECORDED_CMD> commands;
  std::vector<bool> flags;
  int32_t rtDepth = 0;
  int32_t passState = 0;  // what TopPassState answers
};
