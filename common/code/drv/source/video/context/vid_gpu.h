// The smallest surface of a video driver that the renderer's compute work
// records against: GPU buffers, the driver calls that make and free them,
// and the rendering context (vidDRIVER_INTERFACE) that binds and dispatches.
// The D3D11 and Vulkan drivers implement these; vidRECORDING_DRIVER stands in
// for them where no device exists.
#pragma once

#include <cstdint>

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

  virtual ~vidDRIVER() = default;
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
};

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
};
