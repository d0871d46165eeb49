// apMEM_STREAM: a stream over a memory buffer, owned or the caller's.
#pragma once

#include "common/ap/streams/ap_stream.h"

/*
  apMEM_STREAM: reads and writes a buffer in memory. A stream without a
  caller's buffer allocates its own and, when opened for writing, grows it
  (at least doubling) as writes need; a caller's buffer never grows, and a
  write that does not fit keeps what fits and sets apSTREAM_ERR_WRITE.
*/
class apMEM_STREAM : public apSTREAM {
public:
  apMEM_STREAM();
  explicit apMEM_STREAM(const char *name);
  apMEM_STREAM(void *buffer, int32_t bytes, int32_t flags);
  ~apMEM_STREAM() override;

  // Opens an owned buffer of at least bytes for writing; false without
  // apSTREAM_WRITE in flags.
  bool Create(int32_t bytes, int32_t flags);
  // Opens on a caller's buffer (null: an owned, growable one). Reading sees
  // bytes bytes; writing starts empty.
  bool Attach(void *buffer, int32_t bytes, int32_t flags);
  // Sets the logical size only.
  void SetSize(int64_t bytes) { size_ = bytes; }
  bool Reserve(int64_t bytes, bool grow);
  bool EnsureRoom(int32_t bytes);
  // Copies the rest of another stream into the buffer.
  bool LoadFromStream(apSTREAM *source);
  bool LoadFile(const char *path);
  bool SaveFile(const char *path);
  // Releases an owned buffer and empties the stream.
  void Free();

  unsigned char *GetBuffer() const { return buffer_; }
  int32_t GetCapacity() const { return capacity_; }
  bool OwnsBuffer() const { return ownsBuffer_ != 0; }

  bool HasRoom(int32_t bytes) override;
  bool Close() override;
  const char *GetName() override;
  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *buffer, int32_t bytes) override;
  void OnTruncate() override;

private:
  void ReleaseBuffer();
  bool Reallocate(int64_t capacity);

  unsigned char *buffer_;
  int64_t rawPosition_;
  int32_t capacity_;
  int32_t ownsBuffer_;
  // How the owned buffer was allocated, kept apart from the flags because
  // Close resets those while the buffer stays.
  bool bufferAligned_;
  char *name_;
};
