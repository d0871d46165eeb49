// The smallest surface of a video driver that the renderer's compute work
// records against: GPU buffers, the driver calls that make and free them,
// and the rendering context (vidDRIVER_INTERFACE) that binds and dispatches.
// The D3D11 and Vulkan drivers implement these; vidRECORDING_DRIVER stands in
// for them where no device exists.
#pragma once

#include <cstdint>
#include <mutex>

class vidFRAME_BUF_RING;

/*
  vidGPU_BUFFER: a buffer object owned by the driver. Its contents are
  changed only through the context (UpdateBuffer), so writes stay ordered
  with the dispatches that read them.
*/
class vidGPU_BUFFER {
public:
  virtual ~vidGPU_BUFFER() = default;
  int32_t ByteSize() const { return byteSize_; }

protected:
  int32_t byteSize_ = 0;
};

/*
  vidRENDER_TARGET: a texture the renderer draws or computes into; the
  render-target manager hands them out by kind.
*/
struct vidRENDER_TARGET {
  int32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t flags = 0;  // the flags it was taken with
};

// Flags of typed buffers (CreateVertexBuffer).
enum : uint32_t {
  vidBUF_SHADER_READ = 0x1,   // bound as a shader resource
  vidBUF_UNORDERED = 0x2,     // bound as an unordered-access buffer
  vidBUF_INDIRECT_ARGS = 0x8, // read as the argument buffer of indirect draws or dispatches
};

class vidDRIVER {
public:
  // Capability flags (caps).
  enum : uint32_t {
    CAPS_MIP_STREAMING = 0x8,     // texture levels stream within a budget
    CAPS_WHOLE_STREAMING = 0x10,  // textures load on demand as a whole
  };

  vidDRIVER() = default;
  // An entry of the start-up driver list: one usable pair of graphics API and
  // adapter, whose position in the list is its adapter index.
  vidDRIVER(int32_t kind, int32_t vendorPreference, int32_t outputCount, int32_t defaultOutput)
      : kind(kind), vendorPreference(vendorPreference), outputCount(outputCount), defaultOutput(defaultOutput) {}
  virtual ~vidDRIVER() = default;

  // Start-up and shut-down, as the video start-up drives them: Start is the
  // entry's own initialisation once chosen and Shutdown undoes it; the
  // device is created and released on the render thread, possibly many
  // times in between (final: the last release before Shutdown).
  virtual const char *GetName() const { return "unnamed"; }
  virtual bool Start() { return true; }
  virtual void Shutdown() {}
  virtual bool CreateDevice() { return true; }
  virtual void ReleaseDevice(bool final) { (void)final; }
  virtual bool HasDevice() const { return true; }

  // Makes the output current; an index outside the outputs selects output 0
  // and stores 0 as the settings' output index.
  virtual bool SelectAdapter(int32_t output);
  // Available physical system memory in bytes (adapters of kind 4 share it).
  virtual uint64_t GetSystemMemoryStatus() const { return 0; }

  int32_t adapterKind = 0;     // 4: an adapter without memory of its own
  int32_t videoMemoryMb = 0;   // the adapter's video memory
  uint32_t caps = 0;

  // A page of 16-byte constant records.
  virtual vidGPU_BUFFER *CreateGpuBuffer(int32_t size, int32_t usage) = 0;
  // A typed buffer of count elements; initial may be null.
  virtual vidGPU_BUFFER *CreateVertexBuffer(int32_t elementSize, int32_t usage, uint32_t flags, int32_t count,
                                            int32_t stride, const void *initial) = 0;
  // Frees an object now or once the GPU no longer uses it.
  virtual void ReleaseObject(vidGPU_BUFFER *object) = 0;
  virtual void DestroyBuffer(vidGPU_BUFFER *buffer) = 0;
  // Compacts the driver's memory after a batch of loading; drivers whose
  // memory needs no compaction (D3D11) do nothing.
  virtual void DefragmentMemory() {}
  // The per-frame upload ring of an index; null for an index the driver has
  // no ring for.
  virtual vidFRAME_BUF_RING *GetFrameRing(int32_t index) {
    (void)index;
    return nullptr;
  }

  // The recursive rendering lock.
  void EnterRenderingLock() {
    renderingLock_.lock();
    ++renderingDepth_;
  }
  void LeaveRenderingLock() {
    --renderingDepth_;
    renderingLock_.unlock();
  }
  int32_t RenderingLockDepth() const { return renderingDepth_; }

  // The adapter this driver runs on (vidKIND_* of the driver choice), its
  // vendor preference (lower first) and its display outputs.
  int32_t kind = 0;
  int32_t vendorPreference = 0;
  int32_t outputCount = 0;
  int32_t defaultOutput = 0;
  int32_t currentOutput = -1;

private:
  std::recursive_mutex renderingLock_;
  int32_t renderingDepth_ = 0;
};

// The process's video driver: installed by the driver's start-up, null
// before and after.
void vidSetDriver(vidDRIVER *driver);
vidDRIVER *vidGetDriver();

// Lets the driver defragment its memory under its rendering lock (after a
// pak load list, a texture list or an lsa list); nothing without a driver.
void vidDefragmentUnderLock();

/*
  vidDRIVER_INTERFACE: the rendering context of one thread. Every call
  records a command; nothing waits for the GPU.
*/
class vidDRIVER_INTERFACE {
public:
  virtual ~vidDRIVER_INTERFACE() = default;

  // State stacks
  virtual void PushFlag(bool value) = 0;
  virtual void PopFlag() = 0;
  // The top entry of the renderer's pass-state stack (0 when empty).
  virtual int32_t TopPassState() const = 0;
  virtual void PushRenderTargets() = 0;
  virtual void PopRenderTargets() = 0;
  virtual void UnbindRenderTargets() = 0;

  // Pipelines and bindings
  // Binds the pipeline of one permutation of a registered shader description.
  virtual void SetPass(int32_t shaderIndex, int32_t permutation) = 0;
  virtual void SetUnorderedAccessBuffer(int32_t slot, vidGPU_BUFFER *buffer, int32_t initialCount = -1) = 0;
  virtual void SetConstantBuffers(int32_t slot, vidGPU_BUFFER *buffer) = 0;
  // Copies count 16-byte records into the buffer from record index first on.
  virtual bool UpdateBuffer(vidGPU_BUFFER *buffer, int32_t first, const void *records, int32_t count) = 0;

  // Work
  virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
  virtual void DispatchIndirect(vidGPU_BUFFER *args, int32_t offset) = 0;
  // Orders earlier shader writes to the buffer before later reads and writes
  // (a buffer memory barrier on Vulkan, nothing on D3D11).
  virtual void BufferBarrier(vidGPU_BUFFER *buffer) = 0;

  // Render targets and textures
  // Binds a target as the unordered-access output of the next dispatches.
  virtual void BindTargetForWrite(vidRENDER_TARGET *target) = 0;
  // Makes target the only render target.
  virtual void SetRenderTarget(vidRENDER_TARGET *target) = 0;
  // Clears the bound render targets to one colour (each channel 0 to 255).
  virtual void ClearTargets(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  // Binds a texture (null: nothing) to a compute shader slot.
  virtual void BindTexture(int32_t slot, vidRENDER_TARGET *texture) = 0;
  // Switches the driver's optional compute mode.
  virtual void SetComputeMode(bool on) = 0;
  // Moves a target into (enter) or out of its compute state.
  virtual void TransitionCompute(vidRENDER_TARGET *target, bool enter) = 0;

  // Draws
  // Binds pass passIndex with a depth-stencil state built by the caller.
  virtual void SetPassWithDepthStencil(int32_t passIndex, uint32_t depthStencilState) = 0;
  // Draws vertexCount vertices of stride bytes through indexCount 16-bit indices.
  virtual void DrawDynamic(const void *vertices, int32_t vertexCount, int32_t stride, const uint16_t *indices,
                           int32_t indexCount) = 0;
  // Covers the whole target at the given depth.
  virtual void DrawFullTarget(float depth) = 0;
  // Selects count 16-bit indices from index first of an index buffer for the
  // next draw.
  virtual void SetIndexRange(vidGPU_BUFFER *indexBuffer, int32_t first, int32_t count) = 0;

  // GPU crash-event markers
  virtual void BeginEvent(int32_t eventId) = 0;
  virtual void EndEvent(int32_t eventId) = 0;
};
