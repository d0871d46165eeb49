// The recording stand-ins for a driver and its context.
#include "drv/source/video/context/vid_recording_context.h"

#include <algorithm>
#include <cstring>

#include "common/ap/log/ap_log.h"

namespace {
int32_t IdOf(vidGPU_BUFFER *buffer) {
  return buffer ? static_cast<vidRECORDING_BUFFER *>(buffer)->Id() : 0;
}

vidRECORDED_CMD Cmd(vidRECORDED_OP op, int32_t a = 0, int32_t b = 0, int32_t c = 0, vidGPU_BUFFER *buffer = nullptr) {
  vidRECORDED_CMD cmd;
  cmd.op = op;
  cmd.a = a;
  cmd.b = b;
  cmd.c = c;
  cmd.buffer = IdOf(buffer);
  return cmd;
}
}  // namespace

vidRECORDING_BUFFER::vidRECORDING_BUFFER(int32_t id, int32_t byteSize, int32_t usage, uint32_t flags)
    : bytes(static_cast<size_t>(byteSize), 0), id_(id), usage_(usage), flags_(flags) {
  byteSize_ = byteSize;
}

vidRECORDING_DRIVER::~vidRECORDING_DRIVER() {
  for (vidRECORDING_BUFFER *b : live_) delete b;
}

vidGPU_BUFFER *vidRECORDING_DRIVER::CreateGpuBuffer(int32_t size, int32_t usage) {
  if (size < 0) return nullptr;
  live_.push_back(new vidRECORDING_BUFFER(nextId_++, size, usage, 0));
  return live_.back();
}

vidGPU_BUFFER *vidRECORDING_DRIVER::CreateVertexBuffer(int32_t elementSize, int32_t usage, uint32_t flags,
                                                       int32_t count, int32_t stride, const void *initial) {
  (void)stride;
  if (elementSize < 0 || count < 0 || static_cast<int64_t>(elementSize) * count > INT32_MAX) return nullptr;
  auto *b = new vidRECORDING_BUFFER(nextId_++, elementSize * count, usage, flags);
  if (initial && !b->bytes.empty()) std::memcpy(b->bytes.data(), initial, b->bytes.size());
  live_.push_back(b);
  return b;
}

bool vidRECORDING_DRIVER::Remove(vidGPU_BUFFER *buffer) {
  auto it = std::find(live_.begin(), live_.end(), buffer);
  if (it == live_.end()) return false;
  delete *it;
  live_.erase(it);
  return true;
}

void vidRECORDING_DRIVER::ReleaseObject(vidGPU_BUFFER *object) {
  if (object && !Remove(object)) apLOG(apLOG_LEVEL_ERROR, "video", "Release of an object this driver does not own");
}

vidFRAME_BUF_RING *vidRECORDING_DRIVER::AddFrameRing(int32_t capacity, int32_t elementSize) {
  rings_.push_back(std::make_unique<vidFRAME_BUF_RING>(capacity, elementSize, CreateGpuBuffer(capacity, 0)));
  return rings_.back().get();
}

vidFRAME_BUF_RING *vidRECORDING_DRIVER::GetFrameRing(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(rings_.size()) ? rings_[index].get() : nullptr;
}

void vidRECORDING_DRIVER::DestroyBuffer(vidGPU_BUFFER *buffer) { ReleaseObject(buffer); }

void vidRECORDING_CONTEXT::PushFlag(bool value) {
  flags.push_back(value);
  commands.push_back(Cmd(vidREC_PUSH_FLAG, value ? 1 : 0));
}

void vidRECORDING_CONTEXT::PopFlag() {
  if (!flags.empty()) flags.pop_back();
  commands.push_back(Cmd(vidREC_POP_FLAG));
}

void vidRECORDING_CONTEXT::PushRenderTargets() {
  ++rtDepth;
  commands.push_back(Cmd(vidREC_PUSH_RT));
}

void vidRECORDING_CONTEXT::PopRenderTargets() {
  --rtDepth;
  commands.push_back(Cmd(vidREC_POP_RT));
}

void vidRECORDING_CONTEXT::UnbindRenderTargets() { commands.push_back(Cmd(vidREC_UNBIND_RT)); }

void vidRECORDING_CONTEXT::SetPass(int32_t shaderIndex, int32_t permutation) {
  commands.push_back(Cmd(vidREC_SET_PASS, shaderIndex, permutation));
}

void vidRECORDING_CONTEXT::SetUnorderedAccessBuffer(int32_t slot, vidGPU_BUFFER *buffer, int32_t initialCount) {
  commands.push_back(Cmd(vidREC_SET_UAV, slot, initialCount, 0, buffer));
}

void vidRECORDING_CONTEXT::SetConstantBuffers(int32_t slot, vidGPU_BUFFER *buffer) {
  commands.push_back(Cmd(vidREC_SET_CONSTANTS, slot, 0, 0, buffer));
}

// Writes past the end of the buffer are refused as a device would refuse
// them, and nothing is recorded.
bool vidRECORDING_CONTEXT::UpdateBuffer(vidGPU_BUFFER *buffer, int32_t first, const void *records, int32_t count) {
  if (!buffer || !records || first < 0 || count < 0 ||
      (static_cast<int64_t>(first) + count) * 16 > buffer->ByteSize()) {
    apLOG(apLOG_LEVEL_ERROR, "video", "Buffer update out of range (%d records at %d)", count, first);
    return false;
  }
  auto *b = static_cast<vidRECORDING_BUFFER *>(buffer);
  std::memcpy(b->bytes.data() + static_cast<size_t>(first) * 16, records, static_cast<size_t>(count) * 16);
  vidRECORDED_CMD c = Cmd(vidREC_UPDATE, first, 0, 0, b);
  c.records.resize(static_cast<size_t>(count) * 4);
  std::memcpy(c.records.data(), records, static_cast<size_t>(count) * 16);
  commands.push_back(std::move(c));
  return true;
}

void vidRECORDING_CONTEXT::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  commands.push_back(Cmd(vidREC_DISPATCH, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)));
}

void vidRECORDING_CONTEXT::DispatchIndirect(vidGPU_BUFFER *args, int32_t offset) {
  commands.push_back(Cmd(vidREC_DISPATCH_INDIRECT, offset, 0, 0, args));
}

void vidRECORDING_CONTEXT::BufferBarrier(vidGPU_BUFFER *buffer) {
  commands.push_back(Cmd(vidREC_BARRIER, 0, 0, 0, buffer));
}

int32_t vidRECORDING_CONTEXT::CountOf(vidRECORDED_OP op) const {
  return static_cast<int32_t>(std::count_if(commands.begin(), commands.end(),
                                            [op](const vidRECORDED_CMD &c) { return c.op == op; }));
}

namespace {
int32_t TargetId(const vidRENDER_TARGET *t) { return t ? t->id : 0; }
}  // namespace

void vidRECORDING_CONTEXT::BindTargetForWrite(vidRENDER_TARGET *target) {
  commands.push_back(Cmd(vidREC_BIND_WRITE, TargetId(target)));
}

void vidRECORDING_CONTEXT::SetRenderTarget(vidRENDER_TARGET *target) {
  commands.push_back(Cmd(vidREC_SET_RT, TargetId(target)));
}

void vidRECORDING_CONTEXT::ClearTargets(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  vidRECORDED_CMD c = Cmd(vidREC_CLEAR, r, g, b);
  c.records.push_back(a);
  commands.push_back(std::move(c));
}

void vidRECORDING_CONTEXT::BindTexture(int32_t slot, vidRENDER_TARGET *texture) {
  commands.push_back(Cmd(vidREC_BIND_TEXTURE, slot, TargetId(texture)));
}

void vidRECORDING_CONTEXT::SetComputeMode(bool on) { commands.push_back(Cmd(vidREC_COMPUTE_MODE, on ? 1 : 0)); }

void vidRECORDING_CONTEXT::TransitionCompute(vidRENDER_TARGET *target, bool enter) {
  commands.push_back(Cmd(vidREC_COMPUTE_STATE, TargetId(target), enter ? 1 : 0));
}

void vidRECORDING_CONTEXT::SetPassWithDepthStencil(int32_t passIndex, uint32_t depthStencilState) {
  commands.push_back(Cmd(vidREC_SET_PASS_DS, passIndex, static_cast<int32_t>(depthStencilState)));
}

void vidRECORDING_CONTEXT::DrawDynamic(const void *vertices, int32_t vertexCount, int32_t stride,
                                       const uint16_t *indices, int32_t indexCount) {
  vidRECORDED_CMD c = Cmd(vidREC_DRAW_DYNAMIC, vertexCount, stride, indexCount);
  if (vertices && vertexCount > 0 && stride > 0 && stride % 4 == 0) {
    c.records.resize(static_cast<size_t>(vertexCount) * static_cast<size_t>(stride / 4));
    std::memcpy(c.records.data(), vertices, c.records.size() * 4);
  }
  for (int32_t i = 0; indices && i < indexCount; ++i) c.records.push_back(indices[i]);
  commands.push_back(std::move(c));
}

void vidRECORDING_CONTEXT::DrawFullTarget(float depth) {
  vidRECORDED_CMD c = Cmd(vidREC_FULL_TARGET);
  int32_t bits = 0;
  std::memcpy(&bits, &depth, 4);
  c.records.push_back(bits);
  commands.push_back(std::move(c));
}

void vidRECORDING_CONTEXT::SetIndexRange(vidGPU_BUFFER *indexBuffer, int32_t first, int32_t count) {
  commands.push_back(Cmd(vidREC_INDEX_RANGE, first, count, 0, indexBuffer));
}

void vidRECORDING_CONTEXT::BeginEvent(int32_t eventId) { commands.push_back(Cmd(vidREC_EVENT_BEGIN, eventId)); }

void vidRECORDING_CONTEXT::EndEvent(int32_t eventId) { commands.push_back(Cmd(vidREC_EVENT_END, eventId)); }
