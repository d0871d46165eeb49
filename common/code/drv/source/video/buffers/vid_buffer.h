// vidBUFFER and vidBUF_MNG: the buffers that normally live on the graphics
// card (UI meshes, dynamic vertex data) and the process-wide manager that
// makes them. A driver installs its own manager; a process without a device
// installs the heap-backed one.
#pragma once

#include <cstdint>

enum : uint32_t {
  vidBUFFER_FINISHED = 0x8,     // Finish has run; the block has its final size
  vidBUFFER_SELF_DELETE = 0x10, // made over memory it does not own; deletes itself
};

/*
  vidBUFFER: one buffer. The virtual operations keep the order every driver's
  buffer implements: native handle, Finish, pointer at an offset, unmap,
  destructor, bounded pointer, unmap-all, and two device hooks.
*/
class vidBUFFER {
public:
  virtual uintptr_t NativeHandle() const = 0;
  virtual void Finish() = 0;
  virtual uint8_t *PtrAt(int32_t offset) = 0;
  virtual void Unmap() = 0;
  virtual ~vidBUFFER() = default;
  virtual uint8_t *BoundedPtrAt(int32_t offset) = 0;
  virtual void UnmapAll() = 0;
  virtual void DeviceLost() = 0;
  virtual void DeviceRestored() = 0;

  int32_t finalSize = -1;  // size the block shrinks to on Finish; -1 keeps it
  uint32_t flags = 0;
};

/*
  vidBUF_MNG: makes and frees buffers and their memory blocks. One manager is
  installed for the whole process (vidSetBufMng) before anything fills a buffer.
*/
class vidBUF_MNG {
public:
  virtual ~vidBUF_MNG() = default;
  virtual void *Alloc(int32_t size, const char *name, int32_t *outSize) = 0;
  virtual void Free(void *block) = 0;
  virtual vidBUFFER *CreateBuffer(int32_t size, int32_t usage, int32_t value) = 0;
  virtual vidBUFFER *CreateEmptyBuffer() = 0;
  virtual void ReleaseBufferMemory(vidBUFFER *buffer) = 0;

  // The named entry callers use: makes the buffer and records the size it
  // will have once finished. Null (logged) for a negative size.
  vidBUFFER *CreateBuffer(const char *name, int32_t size, int32_t usage, int32_t finalSize);
  // A self-deleting buffer deletes itself; any other has its memory
  // released first. Null is ignored.
  void DestroyBuffer(vidBUFFER *buffer);
};

// The process-wide manager; null until one is installed. The caller keeps
// ownership of the object it installs.
vidBUF_MNG *vidGetBufMng();
void vidSetBufMng(vidBUF_MNG *mng);
